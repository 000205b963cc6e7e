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

set output "all_plots.pdf"

set title "EOS Fluid Characterization \"SIX\""
show title

$Expt << END
#                               Tc          Pc
#  Component        MW         (K)        (bar)         AF       VTran
#------------   ---------   ---------   ---------   ---------   -------
     C1           16.043     190.555     45.9884     0.01131      0.0
     C2           30.070     305.400     48.8390     0.09800      0.0
     C3           44.097     369.800     42.4550     0.15200      0.0
     NC4          58.124     425.200     37.9970     0.19300      0.0
     NC5          72.151     469.600     33.7410     0.25100      0.0
     NC10        142.286     617.600     21.0760     0.49000      0.0
END
set xlabel "Molecular Weight"
set logscale x
set ylabel "Critical Temperature (K)"
plot [*:*][*:*] $Expt using 2:3 with points notitle
set ylabel "Acentric Factor"
plot [*:*][*:*] $Expt using 2:5 with points notitle
unset logscale x

set output

