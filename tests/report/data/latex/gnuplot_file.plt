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

set title "Fluid A"
show title

$Expt << END
#              P          T          D
#  Name      (bar)       (C)        (m)         Z
#-------   --------   --------   --------   ---------
   A        10.000     50.000     1000.0     0.50000
   B        20.000     60.000     1100.0         NaN
   C        30.000     70.000     1200.0     0.70000
END
set xlabel "Pressure (bar)"
set ylabel "Temperature (C)"
set output "Figures/Table_001_TEMP_vs_PRES_1.pdf"
plot [*:*][*:*] $Expt using 2:3 with points notitle
set ylabel "Depth (m)"
set yrange [] reverse
set output "Figures/Table_001_DEPTH_vs_PRES_1.pdf"
plot [*:*][*:*] $Expt using 2:4 with points notitle
set yrange [] noreverse
set xlabel "Temperature (C)"
set logscale x
set ylabel "Z-Factor, Liquid"
set logscale y
set output "Figures/Table_001_ZL_vs_TEMP_1.pdf"
plot [*:*][*:*] $Expt using 3:5 with points notitle
unset logscale y
unset logscale x

set output

