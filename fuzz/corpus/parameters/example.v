# Parameters of the bundled example. Syntax: "[Section]" lines, then "Key: value".
[Main]
InFile: input.txt
OutFile: results.csv
DebugLevel: 0
ZoomRadius: 2.2
# A primordium is analysed when at least MinPrims follow it in its record; at most
# MaxPrims of those act on it.
MinPrims: 5
MaxPrims: 10
Distance: 0.12
BackColor: 0.08 0.09 0.12
RingColor: 1
PrimColor: 2
P1Color: 3
PrimSize: 0.05
PrimSect: 24
RingPoints: 360
InhibScale: 0.6
idPrimColor: 4
alpha: 2.5
beta: 0.4
