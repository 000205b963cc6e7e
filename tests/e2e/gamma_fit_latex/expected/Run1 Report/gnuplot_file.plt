#!/usr/local/bin/gnuplot
set terminal pdfcairo size 6in,4in linewidth 2.0 font "Arial,8" fontscale 1

set title font "Arial:Bold,10" noenhanced
set xlabel font "Arial:Bold,8" noenhanced
set ylabel font "Arial:Bold,8" noenhanced
set tics out nomirror font "Arial,6"
set key outside right center spacing 1.25 font "Arial,6"

set linetype 1 linewidth 2 pointtype 7
set linetype 2 linewidth 2 pointtype 5
set linetype 3 linewidth 2 pointtype 6
set linetype 4 linewidth 2 pointtype 4

set grid linetype -1 linewidth 0.5 linecolor "gray"

set format "%h"

set title "Gamma Fit of OIL C7+ MWs"
show title

$Expt << END
#    Lower     Reported   Calculated    Reported     Calculated     Reported     Calculated
#     MW          MW          MW          Moles         Moles         Mass          Mass
# ----------  ----------  ----------  ------------  ------------  ------------  ------------
     90.00       96.79       96.79     6.3194e-03    6.3194e-03    2.6595e-03    2.6595e-03
    100.00      106.71      106.71     2.5215e-02    2.5215e-02    1.1699e-02    1.1699e-02
    112.00      119.42      119.42     4.8990e-02    4.8990e-02    2.5437e-02    2.5437e-02
    126.00      133.20      133.20     6.3212e-02    6.3212e-02    3.6608e-02    3.6608e-02
    140.00      150.15      150.15     1.0299e-01    1.0299e-01    6.7232e-02    6.7232e-02
    160.00      172.44      172.44     1.3256e-01    1.3256e-01    9.9386e-02    9.9386e-02
    185.00      199.64      199.64     1.4607e-01    1.4607e-01    1.2680e-01    1.2680e-01
    215.00      305.37      305.37     4.7464e-01    4.7464e-01    6.3018e-01    6.3018e-01
END
set xlabel "Component Molecular Weight"
set ylabel "Component Moles"
set output "Figures/Gamma_001_Moles_1.pdf"
plot [*:*] [*:*] $Expt using 2:4 with points title "Data", $Expt using 3:5 with lines title "Model"
set xlabel "Component Molecular Weight"
set ylabel "Component Mass"
set logscale y
set output "Figures/Gamma_001_LogMass_1.pdf"
plot [*:*] [*:*] $Expt using 2:6 with points title "Data", $Expt using 3:7 with lines title "Model"
unset logscale y

set title "Gamma Model of OIL C7+ Log Masses"
show title

$Expt << END
#    Lower     Reported   Calculated    Reported     Calculated     Reported     Calculated
#     MW          MW          MW          Moles         Moles         Mass          Mass
# ----------  ----------  ----------  ------------  ------------  ------------  ------------
     90.00       96.79       96.79     6.3194e-03    6.3194e-03    2.6595e-03    2.6595e-03
    100.00      106.71      106.71     2.5215e-02    2.5215e-02    1.1699e-02    1.1699e-02
    112.00      119.42      119.42     4.8990e-02    4.8990e-02    2.5437e-02    2.5437e-02
    126.00      133.20      133.20     6.3212e-02    6.3212e-02    3.6608e-02    3.6608e-02
    140.00      150.15      150.15     1.0299e-01    1.0299e-01    6.7232e-02    6.7232e-02
    160.00      172.44      172.44     1.3256e-01    1.3256e-01    9.9386e-02    9.9386e-02
    185.00      199.64      199.64     1.4607e-01    1.4607e-01    1.2680e-01    1.2680e-01
    215.00      305.37      305.37     4.7464e-01    4.7464e-01    6.3018e-01    6.3018e-01
END
set xlabel "Component Molecular Weight"
set ylabel "Component Moles"
set logscale y
set output "Figures/Gamma_002_LogMoles_1.pdf"
plot [*:*] [*:*] $Expt using 2:4 with points title "Data", $Expt using 3:5 with lines title "Model"
unset logscale y
set xlabel "Component Molecular Weight"
set ylabel "Component Mass"
set output "Figures/Gamma_002_Mass_1.pdf"
plot [*:*] [*:*] $Expt using 2:6 with points title "Data", $Expt using 3:7 with lines title "Model"

set output

