# comment
// comment
[Main]
InFile: input.txt
InFile: other.txt
BackColor: 1,0,0
BackColor: 0.5 
RingPoints: 99999999999
alpha: nan
[]
[Other]
Key:
beta: 1