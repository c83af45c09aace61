[Main]
DebugLevel: 0
ZoomRadius: 1.5
MinPrims: 1
MaxPrims: 3
Distance: 0.5
BackColor: 0.1 0.2 0.3
RingColor: 1
PrimColor: 2
P1Color: 3
PrimSize: 0.05
PrimSect: 6
RingPoints: 12
InhibScale: 0.5
idPrimColor: 4
alpha: 2
beta: 0.5
