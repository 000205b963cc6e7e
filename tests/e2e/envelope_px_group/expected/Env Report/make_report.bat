gnuplot gnuplot_file.plt
start "" Figures
