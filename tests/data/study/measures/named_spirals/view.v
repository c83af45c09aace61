[Main]
InFile: input.txt
OutFile: results.csv
DebugLevel: 0
ZoomRadius: 1.5
MinPrims: 5
MaxPrims: 10
Distance: 0.12
BackColor: 0 0 0
RingColor: 1
PrimColor: 2
P1Color: 3
PrimSize: 0.05
PrimSect: 8
RingPoints: 360
InhibScale: 1
idPrimColor: 4
alpha: 2.5
beta: 0.4
