[Main]
InFile: input.txt
OutFile: results.csv
DebugLevel: 0
ZoomRadius: 1.5
MinPrims: 1
MaxPrims: 5
Distance: 1
BackColor: 0 0 0
RingColor: 1
PrimColor: 2
P1Color: 3
PrimSize: 0.05
PrimSect: 8
RingPoints: 0
InhibScale: 1
idPrimColor: 4
alpha: 1
beta: 1
