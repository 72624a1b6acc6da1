A small pin cell
c cells
1 1 -10.4 -1 imp:n=1 $ fuel
2 2 -6.5  1 -2 imp:n=1
3 3 -1.0  2 -3 imp:n=1
4 0 3 imp:n=0

c surfaces
1 cz 0.41
2 cz 0.47
3 rpp -0.63 0.63 -0.63 0.63 -1 1

m1 92235.80c 0.04 92238.80c 0.96 8016.80c 2.0
m2 40090.80c 1.0
m3 1001.80c 2 8016.80c 1
mt3 lwtr.10t
tr1 0 0 0
kcode 10000 1.0 50 250
ksrc 0 0 0
