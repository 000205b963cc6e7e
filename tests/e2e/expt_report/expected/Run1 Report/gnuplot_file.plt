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

set title "Expansion of 'oil_1' at 50% & 300 K"
show title

$Expt << END
#          Pres          Rel Vol           Liq Rel Vol       Overall Z-Factor
# Stg      (bar)      Expt    Calc        Expt     Calc        Expt     Calc
#-----   --------   ----------------   ------------------   ------------------
    1     200.00     0.9500  0.9507         NaN  0.95070         NaN  0.66814
    2     150.00     0.9800  0.9794         NaN  0.97944         NaN  0.51626
    3     100.00     1.2000  1.2307     0.86000  0.85947     0.43000  0.43247
    4      60.00     2.3000  2.2720     0.69000  0.68916         NaN  0.47903
END
set xlabel "Pressure (bar)"
set ylabel "Relative Volume"
set output "Figures/Expt_001_RV_vs_PRES_1.pdf"
plot [*:*][*:*] $Expt using 2:3 with points title "Expt", $Expt using 2:4 with lines title "Calc"
set ylabel "Liquid Relative Volume"
set output "Figures/Expt_001_LRV_vs_PRES_1.pdf"
plot [*:*][*:*] $Expt using 2:5 with points title "Expt", $Expt using 2:6 with lines title "Calc"

set title "Differential Liberation of Gas"
show title

$Expt << END
#           Pres         Liq Rel Vol
# Stg      (bar)        Expt     Calc
#-----   ---------   ------------------
    1     200.000     0.42000  0.41843
    2     198.000         NaN  0.41888
    3     196.000         NaN  0.41933
    4     194.000         NaN  0.41978
    5     192.000         NaN  0.42024
    6     190.000         NaN  0.42070
    7     188.000         NaN  0.42117
    8     186.000         NaN  0.42164
    9     184.000         NaN  0.42211
   10     182.000         NaN  0.42260
   11     180.000     0.42000  0.42308
   12     178.000         NaN  0.42357
   13     176.000         NaN  0.42407
   14     174.000         NaN  0.42458
   15     172.000         NaN  0.42508
   16     170.000         NaN  0.42560
   17     168.000         NaN  0.42612
   18     166.000         NaN  0.42665
   19     164.000         NaN  0.42718
   20     162.000         NaN  0.42772
   21     160.000     0.42000  0.42826
   22     158.000         NaN  0.42881
   23     156.000         NaN  0.42937
   24     154.000         NaN  0.42993
   25     152.000         NaN  0.43051
   26     150.000         NaN  0.43108
   27     148.000         NaN  0.43167
   28     146.000         NaN  0.43226
   29     144.000         NaN  0.43286
   30     142.000         NaN  0.43347
   31     140.000     0.42000  0.43409
   32     138.000         NaN  0.43471
   33     136.000         NaN  0.43535
   34     134.000         NaN  0.43599
   35     132.000         NaN  0.43664
   36     130.000         NaN  0.43730
   37     128.000         NaN  0.43797
   38     126.000         NaN  0.43864
   39     124.000         NaN  0.43933
   40     122.000         NaN  0.44003
   41     120.000     0.42000  0.43422
   42     118.000         NaN  0.42756
   43     116.000         NaN  0.42116
   44     114.000         NaN  0.41501
   45     112.000         NaN  0.40909
   46     110.000         NaN  0.40339
   47     108.000         NaN  0.39789
   48     106.000         NaN  0.39258
   49     104.000         NaN  0.38744
   50     102.000         NaN  0.38247
   51     100.000     0.42000  0.37766
   52      98.000         NaN  0.37300
   53      96.000         NaN  0.36848
   54      94.000         NaN  0.36409
   55      92.000         NaN  0.35983
   56      90.000         NaN  0.35568
   57      88.000         NaN  0.35165
   58      86.000         NaN  0.34773
   59      84.000         NaN  0.34391
   60      82.000         NaN  0.34019
   61      80.000     0.42000  0.33656
   62      78.000         NaN  0.33302
   63      76.000         NaN  0.32957
   64      74.000         NaN  0.32619
   65      72.000         NaN  0.32289
   66      70.000         NaN  0.31967
   67      68.000         NaN  0.31652
   68      66.000         NaN  0.31343
   69      64.000         NaN  0.31041
   70      62.000         NaN  0.30745
   71      60.000     0.42000  0.30454
   72      58.000         NaN  0.30170
   73      56.000         NaN  0.29890
   74      54.000         NaN  0.29616
   75      52.000         NaN  0.29346
   76      50.000         NaN  0.29081
   77      48.000         NaN  0.28820
   78      46.000         NaN  0.28564
   79      44.000         NaN  0.28311
   80      42.000         NaN  0.28061
   81      40.000     0.42000  0.27815
   82      38.000         NaN  0.27571
   83      36.000         NaN  0.27330
   84      34.000         NaN  0.27091
   85      32.000         NaN  0.26854
   86      30.000         NaN  0.26619
   87      28.000         NaN  0.26383
   88      26.000         NaN  0.26148
   89      24.000         NaN  0.25912
   90      22.000         NaN  0.25674
   91      20.000     0.42000  0.25433
   92      18.000         NaN  0.25186
   93      16.000         NaN  0.24931
   94      14.000         NaN  0.24663
   95      12.000         NaN  0.24373
   96      10.000         NaN  0.24048
   97       8.000         NaN  0.23654
   98       6.000         NaN  0.23094
   99       4.000         NaN  0.22010
  100       2.000         NaN  0.19206
END
set xlabel "Stage"
set ylabel "Liquid Relative Volume"
set logscale y
set output "Figures/Expt_002_LRV_vs_STG_1.pdf"
plot [*:*][*:*] $Expt using 1:3 with points title "Expt", $Expt using 1:4 with lines title "Calc"
unset logscale y

set output

