# The typical chart (Fruit: apple 10, pear 20, plum 30) as gnuplot draws it
# with its cairo PDF terminal, for the bench's PDF figures: a pie chart with
# per cents and a legend, and a bar chart with the values over the bars,
# each on a 640 x 480 pt page as ours are. Run as
#   gnuplot -e "dir='DIR'" bench/gnuplot_charts.gp
set terminal pdfcairo size 640/72.0, 480/72.0 font "Sans,10"
array label[3] = ["apple", "pear", "plum"]
array value[3] = [10, 20, 30]
total = 60.0

set output dir."/pie.pdf"
set title "Fruit"
unset border
unset tics
set size ratio -1
set xrange [-1.8:1.8]
set yrange [-1.35:1.35]
set key left bottom box
from = 0.0
do for [i = 1:3] {
  to = from + 360.0 * value[i] / total
  set object i circle at 0, 0 size 1 arc [from:to] fc lt i fs solid 1.0 border lc "black"
  mid = (from + to) / 2 * pi / 180
  set label i sprintf("%d%%", int(100 * value[i] / total)) at 1.2 * cos(mid), 1.2 * sin(mid) center
  from = to
}
plot for [i = 1:3] NaN with boxes fs solid 1.0 lt i title sprintf("%s %d", label[i], value[i])

set output dir."/bar.pdf"
unset object
unset label
unset title
set border
set tics
set size noratio
set xrange [0.3:3.7]
set yrange [0:33]
set style fill solid 1.0 border lc "black"
set boxwidth 0.6
unset key
plot value using 1:2:(column(1)):xtic(label[column(1)]) with boxes lc variable, \
     value using 1:2:(sprintf("%d", column(2))) with labels offset 0, 1
