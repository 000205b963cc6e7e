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

set title "Graded column of 'oil_1'"
show title

$Expt << END
#          Depth                  Pressure (bar)     Sat Pres (bar)           C1 z
# Stg       (m)         Zone       Expt    Calc       Expt    Calc        Expt     Calc
#-----   ---------   ---------   ----------------   ----------------   ------------------
    1     1850.00       Gas       155.30  155.29     151.00  151.03     0.72000  0.72619
  NaN     1915.25     Oil-Gas        NaN  156.56        NaN  156.56         NaN  0.51814
    2     1950.00       Oil       158.00  157.95     154.50  154.51         NaN  0.50969
    3     2000.00       Oil       160.00  160.00     152.00  152.06     0.50000  0.50000
    4     2100.00       Oil       164.20  164.22     148.00  148.09     0.49000  0.48509
END
set xlabel "Pressure (bar)"
set ylabel "Depth (m)"
set yrange [] reverse
set output "Figures/Expt_001_DEPTH_vs_PRES_1.pdf"
plot [*:*][*:*] $Expt using 4:2 with points title "Expt", $Expt using 5:2 with lines title "Calc"
set yrange [] noreverse
set xlabel "Saturation Pressure (bar)"
set ylabel "Depth (m)"
set yrange [] reverse
set output "Figures/Expt_001_DEPTH_vs_SATP_1.pdf"
plot [*:*][*:*] $Expt using 6:2 with points title "Expt", $Expt using 7:2 with lines title "Calc"
set yrange [] noreverse
set xlabel "Overall C1 Mole Fraction"
set ylabel "Depth (m)"
set yrange [] reverse
set output "Figures/Expt_001_DEPTH_vs_Z-C1_1.pdf"
plot [*:*][*:*] $Expt using 8:2 with points title "Expt", $Expt using 9:2 with lines title "Calc"
set yrange [] noreverse

set output

