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

set title "Six components"
show title

$BOT_BP << END
#   Psat       EOS Deno     BO Deno          Rs              Bo            1/Bo          Viso
#  (bar)       (kg/m3)      (kg/m3)      (sm3/stm3)      (rm3/stm3)     (stm3/rm3)       (cp)
#---------   -----------   ---------   -------------   -------------   ------------   ----------
   50.000      558.114      572.344       159.393         1.68104        0.594871      0.136385
  100.000      496.175      481.646       387.467         2.50840        0.398660      0.091022
  150.000      421.262      409.420       803.336         4.04663        0.247119      0.060888
END

$BOT_DP << END
#   Psat       EOS Deng     BO Deng          Rv             Bg           1/Bg          Visg
#  (bar)       (kg/m3)      (kg/m3)      (stm3/sm3)     (rm3/sm3)     (sm3/rm3)        (cp)
#---------   -----------   ---------   -------------   -----------   -----------   -----------
   50.000       50.085       51.927     6.09089e-06     0.0208666       47.923      0.0126931
  100.000      107.539      116.814     2.51152e-05     0.0094045      106.332      0.0156527
  150.000      187.741      200.333     1.05034e-04     0.0057990      172.444      0.0223276
END
set xlabel "Saturation Pressure (bar)"
set ylabel "Rs (sm3/stm3)"
plot [*:*] [*:*] $BOT_BP using 1:4 with lines linetype 2 notitle
set xlabel "Saturation Pressure (bar)"
set ylabel "Bo (rm3/stm3)"
plot [*:*] [*:*] $BOT_BP using 1:5 with lines linetype 2 notitle
set xlabel "Saturation Pressure (bar)"
set ylabel "Rv (stm3/sm3)"
set logscale y
plot [*:*] [*:*] $BOT_DP using 1:4 with lines linetype 2 notitle
unset logscale y
set xlabel "Saturation Pressure (bar)"
set ylabel "1/Bg (sm3/rm3)"
plot [*:*] [*:*] $BOT_DP using 1:6 with lines linetype 2 notitle
set xlabel "Saturation Pressure (bar)"
set ylabel "Viscosity (cp)"
set logscale y
plot [*:*] [*:*]  \
     $BOT_DP using 1:7 with lines title "Gas", \
     $BOT_BP using 1:7 with lines title "Oil"
unset logscale y
set xlabel "Saturation Pressure (bar)"
set ylabel "Density (kg/m3)"
plot [*:*] [*:*]  \
     $BOT_BP using 1:2 with points title "Oil, EOS", \
     $BOT_BP using 1:3 with lines title "Oil, BO", \
     $BOT_DP using 1:2 with points title "Gas, EOS", \
     $BOT_DP using 1:3 with lines title "Gas, BO"
set xlabel "Saturation Pressure (bar)"
set ylabel "Rs and 1/Rv (sm3/stm3)"
set logscale y
plot [*:*] [*:*]  \
     $BOT_DP using 1:(1/$4) with lines title "1/Rv", \
     $BOT_BP using 1:4 with lines title "Rs"
unset logscale y

set output

