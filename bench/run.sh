#!/usr/bin/env bash
# The whole program against its floors, medians of interleaved runs:
#   1. headless: chartmaker --no-window --save DIR with the typical run piped
#      in, against floor_png (two blank palette PNGs, same writer), against
#      floor_safe (a C++ program that reads the same input and writes the
#      run's own two PNG byte strings the program's safe way: the floor the
#      run is held to), against floor_bytes (a C program writing those
#      bytes plainly) and against the program's own --version (its start
#      and end alone); then the same with --format svg and png,svg
#      beside --format png; and --format pdf against gnuplot's pdfcairo
#      writing the same chart's two PDFs (bench/gnuplot_charts.gp), time
#      and bytes;
#   2. start-up with a window: launch until the first frame is on the X
#      screen, against floor_window on both SDL paths (the faster is the
#      floor);
#   3. the key wait: CPU time used in 5 s with the window open;
#   4. a window's repaint (paint and upload, at 1920x1080 and 451x728)
#      against one memset of its surface.
#   5. the terminal screen: both saved charts as sixel against Debian's
#      img2sixel and as character cells against chafa --format symbols
#      (same PNGs, same size), time and bytes; and its key wait in a tmux
#      pane, which must not wake in 3 s.
#   6. long input: a 20 MB title line and a million mistyped counts against
#      the typical run, the mistyped lines also against cat copying their
#      bytes and the remarks they cause.
#   8. the window on native Wayland (a headless sway of our own) beside the
#      same window on X11, alternating: start-up to the first frame of the
#      window's size (from libwayland's trace), peak RSS, and the repaint
#      of a 1920x1080 window.
#   7. with BASELINE=DIR (a build of the commit before, same options): the
#      headless run and the window start-up against that build's chartmaker,
#      alternating, each within 1.05 x.
# Usage: bench/run.sh [BUILD_DIR]   (default build-bench)
# RUNS (default 21) and WINDOW_RUNS (default 11) set the repetitions. An
# Xvfb of its own is started for the window figures.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build-bench}" && pwd)
runs=${RUNS:-21}
window_runs=${WINDOW_RUNS:-11}
idle_seconds=5

program=$build/chartmaker
measure=$build/bench/measure
floor_png=$build/bench/floor_png
floor_bytes=$build/bench/floor_bytes
floor_safe=$build/bench/floor_safe
floor_window=$build/bench/floor_window
repaint_window=$build/bench/repaint_window
repaint_wayland=$build/bench/repaint_wayland
termshow=$build/bench/termshow
for f in "$program" "$measure" "$floor_png" "$floor_bytes" "$floor_safe" "$floor_window" \
  "$repaint_window" "$repaint_wayland" "$termshow"; do
  [ -x "$f" ] || { echo "run.sh: $f is missing; build with -DCHARTMAKER_BENCH=ON" >&2; exit 1; }
done

work=$(mktemp -d /tmp/chartbench-run.XXXXXX)
xvfb_pid=
sway_pid=
cleanup() {
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

printf 'Fruit\n3\napple 10\npear 20\nplum 30\n' >"$work/typical.txt"

# median FILE COLUMN: the median of one column of numbers.
median() {
  awk -v c="$2" '{print $c}' "$1" | sort -g |
    awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
# verdict VALUE LIMIT: met when VALUE <= LIMIT.
verdict() { awk -v v="$1" -v l="$2" 'BEGIN {print (v <= l) ? "met" : "MISSED"}'; }
ms() { awk -v s="$1" 'BEGIN {printf "%.2f ms", s * 1000}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.2f MiB", k / 1024}'; }

echo "Machine: $(nproc) cores (nproc), $(uname -m)"
echo

# 1. Headless run, program and floors alternating.
for i in $(seq "$runs"); do
  "$measure" exec --stdin "$work/typical.txt" -- \
    "$program" --no-window --save "$work/run$i" 2>>"$work/program.err" >>"$work/program.txt"
  "$measure" exec -- "$floor_png" "$work/floor$i" >>"$work/floor.txt"
  "$measure" exec -- "$floor_bytes" "$work/bytes$i" >>"$work/bytes.txt"
  "$measure" exec --stdin "$work/typical.txt" -- "$floor_safe" "$work/safe$i" >>"$work/safe.txt"
  "$measure" exec -- "$program" --version >>"$work/version.txt"
  rm -rf "$work/run$i" "$work/floor$i" "$work/bytes$i" "$work/safe$i"
done
if awk '$4 != 0 {bad = 1} END {exit !bad}' "$work/program.txt"; then
  echo "run.sh: chartmaker failed in the headless run:" >&2
  sort -u "$work/program.err" >&2
  exit 1
fi
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
p_wall=$(median "$work/program.txt" 1); p_cpu=$(median "$work/program.txt" 2)
p_rss=$(median "$work/program.txt" 3)
f_wall=$(median "$work/floor.txt" 1); f_cpu=$(median "$work/floor.txt" 2)
f_rss=$(median "$work/floor.txt" 3)
b_wall=$(median "$work/bytes.txt" 1); b_cpu=$(median "$work/bytes.txt" 2)
b_rss=$(median "$work/bytes.txt" 3)
s_wall=$(median "$work/safe.txt" 1); s_cpu=$(median "$work/safe.txt" 2)
s_rss=$(median "$work/safe.txt" 3)
v_wall=$(median "$work/version.txt" 1); v_cpu=$(median "$work/version.txt" 2)
v_rss=$(median "$work/version.txt" 3)
wall_ratio=$(ratio "$p_wall" "$f_wall")
cpu_ratio=$(ratio "$p_cpu" "$f_cpu")
bytes_ratio=$(ratio "$p_wall" "$b_wall")
safe_ratio=$(ratio "$p_wall" "$s_wall")
version_ratio=$(ratio "$p_wall" "$v_wall")
rss_delta=$(awk -v a="$p_rss" -v b="$f_rss" 'BEGIN {print a - b}')
echo "Headless run (medians of $runs, alternating with the floors)"
row() { printf '  %-44s wall %-10s CPU %-10s peak RSS %s\n' "$1" "$(ms "$2")" "$(ms "$3")" "$(mib "$4")"; }
row "chartmaker --no-window --save DIR" "$p_wall" "$p_cpu" "$p_rss"
row "floor: two blank palette PNGs" "$f_wall" "$f_cpu" "$f_rss"
row "floor: C++, the same two PNGs, safely" "$s_wall" "$s_cpu" "$s_rss"
row "no-compute limit: C, the same two PNGs" "$b_wall" "$b_cpu" "$b_rss"
row "chartmaker --version" "$v_wall" "$v_cpu" "$v_rss"
echo "  wall ratio $wall_ratio (target <= 1.5): $(verdict "$wall_ratio" 1.5)"
echo "  CPU ratio  $cpu_ratio"
echo "  peak RSS   +$(mib "$rss_delta") (target <= +2 MiB): $(verdict "$rss_delta" 2048)"
echo "  to the C++ floor $safe_ratio (target <= 1.7): $(verdict "$safe_ratio" 1.7)"
echo "  to the no-compute limit $bytes_ratio (out of reach with the C++ runtime: no target)"
echo "  to --version $version_ratio"
echo "  --version to the no-compute limit $(ratio "$v_wall" "$b_wall") (loading the C++ runtime" \
  "alone)"
echo

# 1b. The same run writing SVG files instead, and both kinds, alternating
# with the PNG-only run: the SVGs are to cost no more than the PNGs.
for i in $(seq "$runs"); do
  for f in png svg png,svg; do
    "$measure" exec --stdin "$work/typical.txt" -- \
      "$program" --no-window --save "$work/fmt$i" --format "$f" \
      >>"$work/format-$f.txt" 2>>"$work/program.err"
    rm -rf "$work/fmt$i"
  done
done
png_wall=$(median "$work/format-png.txt" 1)
echo "Headless run by --format (medians of $runs, alternating)"
for f in png svg png,svg; do
  w=$(median "$work/format-$f.txt" 1)
  printf '  %-44s wall %-10s ratio to png %s\n' "--format $f" "$(ms "$w")" \
    "$(awk -v a="$w" -v b="$png_wall" 'BEGIN {printf "%.2f", a / b}')"
done
svg_ratio=$(awk -v a="$(median "$work/format-svg.txt" 1)" -v b="$png_wall" 'BEGIN {printf "%.2f", a / b}')
echo "  svg vs png $svg_ratio (target <= 1): $(verdict "$svg_ratio" 1)"
echo

# 1c. PDF: the program writing both charts as PDF against gnuplot writing
# its two PDFs of the same chart (one run of gnuplot for both, alternating):
# at most 0.25 x gnuplot's time, and each file no larger than gnuplot's.
if command -v gnuplot >/dev/null; then
  gnuplot=$(command -v gnuplot)
  for i in $(seq "$runs"); do
    mkdir -p "$work/gp$i"
    "$measure" exec --stdin "$work/typical.txt" -- \
      "$program" --no-window --save "$work/pdf$i" --format pdf \
      >>"$work/pdf.txt" 2>>"$work/program.err"
    "$measure" exec -- "$gnuplot" -e "dir='$work/gp$i'" "$here/gnuplot_charts.gp" \
      >>"$work/gnuplot.txt" 2>>"$work/gnuplot.err"
    if [ "$i" -lt "$runs" ]; then rm -rf "$work/pdf$i" "$work/gp$i"; fi
  done
  pdf_wall=$(median "$work/pdf.txt" 1); gp_wall=$(median "$work/gnuplot.txt" 1)
  pdf_time_ratio=$(ratio "$pdf_wall" "$gp_wall")
  echo "PDF against gnuplot's pdfcairo, the typical chart (medians of $runs, alternating)"
  printf '  %-44s wall %s\n' "chartmaker --format pdf (both charts)" "$(ms "$pdf_wall")"
  printf '  %-44s wall %s\n' "gnuplot, pdfcairo (both charts)" "$(ms "$gp_wall")"
  echo "  time ratio $pdf_time_ratio (target <= 0.25): $(verdict "$pdf_time_ratio" 0.25)"
  for chart in pie bar; do
    ours=$(stat -c %s "$work/pdf$runs/$chart.pdf"); theirs=$(stat -c %s "$work/gp$runs/$chart.pdf")
    size_ratio=$(ratio "$ours" "$theirs")
    echo "  $chart.pdf $ours bytes, gnuplot's $theirs: ratio $size_ratio (target <= 1):" \
      "$(verdict "$size_ratio" 1)"
  done
  rm -rf "$work/pdf$runs" "$work/gp$runs"
else
  echo "PDF against gnuplot: skipped (gnuplot is not installed; install-deps.sh --bench)"
fi
echo

# 6. Long input, read in blocks: a 20 MB title line (kept to its first 14
# characters) and a million lines of "x" where the count is asked (a remark
# each), alternating with the typical run. The remarks are 34 times the
# bytes of the input, so the floor for the mistyped lines is cat copying
# that input and those remarks: reading them and writing what they say;
# their run is to cost no more than the typical run and that floor.
{ printf 'Fruit'; head -c $((20 << 20)) /dev/zero | tr '\0' x
  printf '\n3\napple 10\npear 20\nplum 30\n'; } >"$work/long-title.txt"
{ printf 'Fruit\n'; awk 'BEGIN {for (i = 0; i < 1000000; i++) print "x"}'
  printf '3\napple 10\npear 20\nplum 30\n'; } >"$work/mistyped.txt"
"$program" --no-window <"$work/mistyped.txt" >/dev/null 2>"$work/mistyped-remarks.txt"
for i in $(seq "$runs"); do
  "$measure" exec --stdin "$work/typical.txt" -- "$program" --no-window \
    >>"$work/long-typical.txt" 2>/dev/null
  "$measure" exec --stdin "$work/long-title.txt" -- "$program" --no-window \
    >>"$work/long-title.times" 2>/dev/null
  "$measure" exec --stdin "$work/mistyped.txt" -- "$program" --no-window \
    >>"$work/mistyped.times" 2>/dev/null
  "$measure" exec -- cat "$work/mistyped.txt" "$work/mistyped-remarks.txt" \
    >>"$work/mistyped-floor.times"
done
lt=$(median "$work/long-typical.txt" 1); ll=$(median "$work/long-title.times" 1)
lm=$(median "$work/mistyped.times" 1); lf=$(median "$work/mistyped-floor.times" 1)
title_ratio=$(awk -v a="$ll" -v b="$lt" 'BEGIN {printf "%.1f", a / b}')
mistyped_ratio=$(awk -v a="$lm" -v b="$lt" 'BEGIN {printf "%.1f", a / b}')
floor_ratio=$(awk -v a="$lm" -v t="$lt" -v f="$lf" 'BEGIN {printf "%.2f", a / (t + f)}')
echo "Long input, chartmaker --no-window (medians of $runs, alternating)"
printf '  %-44s wall %s\n' "the typical run" "$(ms "$lt")"
printf '  %-44s wall %-10s %s x the typical run (target <= 60): %s\n' "a 20 MB title line" \
  "$(ms "$ll")" "$title_ratio" "$(verdict "$title_ratio" 60)"
printf '  %-44s wall %-10s %s x the typical run\n' "a million mistyped counts" "$(ms "$lm")" \
  "$mistyped_ratio"
printf '  %-44s wall %s\n' "floor: cat of those lines and their remarks" "$(ms "$lf")"
echo "  the mistyped lines: $floor_ratio x the typical run and the floor together (target <= 1):" \
  "$(verdict "$floor_ratio" 1)"
echo

# 5. The terminal screen, on the two charts the headless run saves.
if command -v img2sixel >/dev/null && command -v chafa >/dev/null; then
  "$program" --no-window --save "$work/saved" <"$work/typical.txt" >/dev/null
  pngs=("$work/saved/pie.png" "$work/saved/bar.png")
  cells_sizes="80x24 100x40 200x60"
  for i in $(seq "$runs"); do
    "$measure" exec -- "$termshow" sixel "${pngs[@]}" >>"$work/t-sixel.txt"
    "$measure" exec -- img2sixel "${pngs[@]}" >>"$work/i-sixel.txt"
    "$measure" exec -- "$termshow" libsixel "${pngs[@]}" >>"$work/l-sixel.txt"
    for size in $cells_sizes; do
      "$measure" exec -- "$termshow" cells "$size" "${pngs[@]}" >>"$work/t-cells-$size.txt"
      "$measure" exec -- chafa --format symbols --colors 16 --size "$size" "${pngs[@]}" \
        >>"$work/c-cells-$size.txt"
    done
  done
  ts=$(median "$work/t-sixel.txt" 1); is=$(median "$work/i-sixel.txt" 1)
  ls=$(median "$work/l-sixel.txt" 1); lsb=$("$termshow" libsixel "${pngs[@]}" | wc -c)
  l_ratio=$(awk -v a="$ls" -v b="$is" 'BEGIN {printf "%.2f", a / b}')
  tsb=$("$termshow" sixel "${pngs[@]}" | wc -c); isb=$(img2sixel "${pngs[@]}" | wc -c)
  s_ratio=$(awk -v a="$ts" -v b="$is" 'BEGIN {printf "%.2f", a / b}')
  echo "Terminal pictures of both saved charts (medians of $runs, interleaved), wall time and bytes"
  printf '  %-44s %-10s %s bytes\n' "sixel: termshow (the screen's encoder)" "$(ms "$ts")" "$tsb"
  printf '  %-44s %-10s %s bytes\n' "sixel: img2sixel" "$(ms "$is")" "$isb"
  printf '  %-44s %-10s %s bytes\n' "sixel: libsixel fed the palette (not used)" "$(ms "$ls")" \
    "$lsb"
  echo "  time ratio $s_ratio (target <= 0.5): $(verdict "$s_ratio" 0.5);" \
    "bytes $tsb vs $isb (target: no more): $(verdict "$tsb" "$isb")"
  echo "  libsixel: time ratio $l_ratio: $(verdict "$l_ratio" 0.5);" \
    "bytes $lsb: $(verdict "$lsb" "$isb")"
  # termshow's cells carry the texts: it draws the typical run's charts
  # anew for their shapes, work that chafa is spared.
  for size in $cells_sizes; do
    tc=$(median "$work/t-cells-$size.txt" 1); cc=$(median "$work/c-cells-$size.txt" 1)
    tcb=$("$termshow" cells "$size" "${pngs[@]}" | wc -c)
    ccb=$(chafa --format symbols --colors 16 --size "$size" "${pngs[@]}" | wc -c)
    c_ratio=$(awk -v a="$tc" -v b="$cc" 'BEGIN {printf "%.2f", a / b}')
    printf '  %-44s %-10s %s bytes\n' "cells $size: termshow" "$(ms "$tc")" "$tcb"
    printf '  %-44s %-10s %s bytes\n' "cells $size: chafa --format symbols" "$(ms "$cc")" "$ccb"
    echo "  time ratio $c_ratio (target <= 0.5): $(verdict "$c_ratio" 0.5)"
  done
else
  echo "Terminal pictures: skipped (img2sixel or chafa missing)"
fi
if command -v tmux >/dev/null; then
  sock=chartbench-$$
  tmux -L "$sock" new-session -d -s idle -x 100 -y 40 \
    "env -u DISPLAY -u WAYLAND_DISPLAY '$program'; sleep 60"
  for line in Fruit 3 "apple 10" "pear 20" "plum 30"; do
    tmux -L "$sock" send-keys -t idle -l "$line"
    tmux -L "$sock" send-keys -t idle Enter
  done
  for _ in $(seq 50); do
    [ "$(tmux -L "$sock" display -p -t idle '#{alternate_on}')" = 1 ] && break
    sleep 0.1
  done
  sleep 0.5
  pid=$(pgrep -P "$(tmux -L "$sock" display -p -t idle '#{pane_pid}')" -x chartmaker | head -n 1)
  wakes() { awk '/^voluntary_ctxt_switches/ {print $2}' /proc/"$pid"/status; }
  w0=$(wakes); sleep 3; w1=$(wakes)
  tmux -L "$sock" kill-server
  echo "Key wait in the terminal (tmux pane, cells): $((w1 - w0)) wake-ups in 3 s (target 0):" \
    "$(verdict $((w1 - w0)) 0)"
fi
echo

# 2. and 3. run on an Xvfb of our own, so that nothing else draws there.
if ! command -v Xvfb >/dev/null; then
  echo "Window start-up and idle wait: skipped (no Xvfb)"
  exit 0
fi
for n in $(seq 90 130); do
  { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
  # Room for a 1920x1080 window (4.); the program's window is the same
  # 1280x960 as on a 1280x1024 screen.
  Xvfb ":$n" -screen 0 2000x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  break
done
[ -n "$xvfb_pid" ] || { echo "run.sh: no free X display number" >&2; exit 1; }

# The floor's window is the size of the program's (the frame doubled where
# the desktop has room).
"$measure" window --stdin "$work/typical.txt" -- "$program" >"$work/w-size.txt" 2>/dev/null
size=$(awk '{print $4 "x" $5}' "$work/w-size.txt")
window_size=$size
for i in $(seq "$window_runs"); do
  "$measure" window -- "$floor_window" surface "$size" >>"$work/w-surface.txt"
  "$measure" window -- "$floor_window" renderer "$size" >>"$work/w-renderer.txt"
  "$measure" window --stdin "$work/typical.txt" -- "$program" \
    >>"$work/w-program.txt" 2>>"$work/w-program.err"
done
s_wall=$(median "$work/w-surface.txt" 1); s_rss=$(median "$work/w-surface.txt" 2)
r_wall=$(median "$work/w-renderer.txt" 1); r_rss=$(median "$work/w-renderer.txt" 2)
p_wall=$(median "$work/w-program.txt" 1); p_rss=$(median "$work/w-program.txt" 2)
if awk -v s="$s_wall" -v r="$r_wall" 'BEGIN {exit !(s <= r)}'; then
  fl_wall=$s_wall; fl_rss=$s_rss; fl_name="surface path"
else
  fl_wall=$r_wall; fl_rss=$r_rss; fl_name="renderer path"
fi
wall_ratio=$(awk -v a="$p_wall" -v b="$fl_wall" 'BEGIN {printf "%.2f", a / b}')
rss_delta=$(awk -v a="$p_rss" -v b="$fl_rss" 'BEGIN {print a - b}')
echo "Start-up with a window of $size on Xvfb (medians of $window_runs): launch to first frame shown"
printf '  %-44s %-10s peak RSS %s\n' "chartmaker (typical run piped in)" "$(ms "$p_wall")" \
  "$(mib "$p_rss")"
printf '  %-44s %-10s peak RSS %s\n' "floor: window surface, acceleration off" "$(ms "$s_wall")" \
  "$(mib "$s_rss")"
printf '  %-44s %-10s peak RSS %s\n' "floor: accelerated renderer" "$(ms "$r_wall")" \
  "$(mib "$r_rss")"
echo "  floor = the $fl_name"
echo "  wall ratio $wall_ratio (target <= 1.2): $(verdict "$wall_ratio" 1.2)"
echo "  peak RSS   +$(mib "$rss_delta") (target <= +2 MiB): $(verdict "$rss_delta" 2048)"
echo

for i in 1 2 3; do
  "$measure" window --idle "$idle_seconds" --stdin "$work/typical.txt" -- "$program" \
    >>"$work/idle.txt" 2>>"$work/w-program.err"
done
idle_cpu=$(median "$work/idle.txt" 3)
idle_pct=$(awk -v c="$idle_cpu" -v s="$idle_seconds" 'BEGIN {printf "%.3f", 100 * c / s}')
echo "Key wait with the window open (median of 3): CPU $(ms "$idle_cpu") in ${idle_seconds} s" \
  "= $idle_pct % of one core (target < 1 %): $(verdict "$idle_pct" 0.999)"

# 4. Each run repaints its window 51 times and reports the medians.
echo
echo "Window repaint, paint_frame and upload to the X server (medians of 51, median of 5 runs)"
for size in 1920x1080 451x728; do
  for i in 1 2 3 4 5; do "$repaint_window" "$size" 51 >>"$work/repaint-$size.txt"; done
  r=$(median "$work/repaint-$size.txt" 1); m=$(median "$work/repaint-$size.txt" 2)
  f=$(median "$work/repaint-$size.txt" 3)
  printf '  %-10s %.3f ms (target <= 2 ms: %s) = %s memsets of the surface (%.3f ms),' \
    "$size" "$r" "$(verdict "$r" 2)" "$(awk -v a="$r" -v b="$m" 'BEGIN {printf "%.1f", a / b}')" "$m"
  printf ' %s x a memset sent the same way (%.3f ms)\n' \
    "$(awk -v a="$r" -v b="$f" 'BEGIN {printf "%.2f", a / b}')" "$f"
done

# 8. Native Wayland beside X11: a headless sway whose one output is the X11
# window's size, so that the tiled window is that size too. sway refuses
# to run as root: then it runs as nobody, in a runtime folder nobody owns.
echo
if command -v sway >/dev/null && command -v swaymsg >/dev/null; then
  wl=$work/sway
  mkdir -p "$wl/run"
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$work" "$wl"
    chown 65534:65534 "$wl/run"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  chmod 700 "$wl/run"
  printf 'xwayland disable\ndefault_border none\noutput HEADLESS-1 resolution %s\n' "$window_size" \
    >"$wl/config"
  chmod 644 "$wl/config"
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$wl/run" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 HOME="$wl" "${as_user[@]}" sway -c "$wl/config" \
    >"$wl/sway.log" 2>&1 &
  sway_pid=$!
  socket= ipc=
  for _ in $(seq 100); do
    socket=$(find "$wl/run" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n 1)
    ipc=$(find "$wl/run" -maxdepth 1 -type s -name 'sway-ipc.*' | head -n 1)
    [ -n "$socket" ] && [ -n "$ipc" ] && break
    sleep 0.1
  done
  [ -n "$socket" ] && [ -n "$ipc" ] || { echo "run.sh: sway did not start:" >&2; cat "$wl/sway.log" >&2; exit 1; }
  on_wayland=(env -u DISPLAY XDG_RUNTIME_DIR="$wl/run" WAYLAND_DISPLAY="$socket" SWAYSOCK="$ipc")
  for i in $(seq "$window_runs"); do
    "$measure" window --stdin "$work/typical.txt" -- "$program" >>"$work/x-start.txt" 2>/dev/null
    "${on_wayland[@]}" "$measure" sway --size "$window_size" --stdin "$work/typical.txt" -- "$program" \
      >>"$work/wl-start.txt" 2>>"$work/wl-program.err"
  done
  x_wall=$(median "$work/x-start.txt" 1); x_rss=$(median "$work/x-start.txt" 2)
  w_wall=$(median "$work/wl-start.txt" 1); w_rss=$(median "$work/wl-start.txt" 2)
  w_map=$(median "$work/wl-start.txt" 3)
  start_ratio=$(ratio "$w_wall" "$x_wall"); rss_ratio=$(ratio "$w_rss" "$x_rss")
  echo "Window on native Wayland (headless sway) beside X11 (Xvfb), $window_size, medians of" \
    "$window_runs, alternating: launch to first frame"
  printf '  %-44s %-10s peak RSS %s\n' "X11" "$(ms "$x_wall")" "$(mib "$x_rss")"
  printf '  %-44s %-10s peak RSS %s\n' "Wayland, first frame of the tile's size" "$(ms "$w_wall")" \
    "$(mib "$w_rss")"
  printf '  %-44s %s\n' "Wayland, mapped (first frame, before tiling)" "$(ms "$w_map")"
  echo "  start-up ratio $start_ratio (target <= 1.1): $(verdict "$start_ratio" 1.1)"
  echo "  peak RSS ratio $rss_ratio (target <= 1.3): $(verdict "$rss_ratio" 1.3)"
  "${on_wayland[@]}" swaymsg -s "$ipc" output HEADLESS-1 resolution 1920x1080 >/dev/null
  for i in 1 2 3 4 5; do
    "$repaint_window" 1920x1080 51 >>"$work/x-repaint.txt"
    "${on_wayland[@]}" "$repaint_wayland" 51 >>"$work/wl-repaint.txt"
  done
  xr=$(median "$work/x-repaint.txt" 1); wr=$(median "$work/wl-repaint.txt" 1)
  repaint_ratio=$(awk -v a="$wr" -v b="$xr" 'BEGIN {printf "%.2f", a / b}')
  printf '  repaint of 1920x1080: X11 %.3f ms, Wayland %.3f ms, ratio %s (target <= 1): %s\n' \
    "$xr" "$wr" "$repaint_ratio" "$(verdict "$repaint_ratio" 1)"
  kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
  sway_pid=
else
  echo "Window on native Wayland: skipped (no sway)"
fi

# 6. Against a baseline build: what a change costs the paths it did not mean
# to touch.
if [ -n "${BASELINE:-}" ]; then
  base=$(cd "$BASELINE" && pwd)/chartmaker
  [ -x "$base" ] || { echo "run.sh: $base is missing" >&2; exit 1; }
  for i in $(seq "$runs"); do
    "$measure" exec --stdin "$work/typical.txt" -- \
      "$program" --no-window --save "$work/b$i" >>"$work/b-now.txt" 2>/dev/null
    "$measure" exec --stdin "$work/typical.txt" -- \
      "$base" --no-window --save "$work/c$i" >>"$work/b-base.txt" 2>/dev/null
    rm -rf "$work/b$i" "$work/c$i"
  done
  for i in $(seq "$window_runs"); do
    "$measure" window --stdin "$work/typical.txt" -- "$program" >>"$work/bw-now.txt" 2>/dev/null
    "$measure" window --stdin "$work/typical.txt" -- "$base" >>"$work/bw-base.txt" 2>/dev/null
  done
  hn=$(median "$work/b-now.txt" 1); hb=$(median "$work/b-base.txt" 1)
  wn=$(median "$work/bw-now.txt" 1); wb=$(median "$work/bw-base.txt" 1)
  h_ratio=$(awk -v a="$hn" -v b="$hb" 'BEGIN {printf "%.2f", a / b}')
  w_ratio=$(awk -v a="$wn" -v b="$wb" 'BEGIN {printf "%.2f", a / b}')
  echo
  echo "Against the baseline $BASELINE (medians, alternating)"
  printf '  %-44s %-10s baseline %-10s ratio %s (target <= 1.05): %s\n' \
    "headless run, typical dialogue piped in" "$(ms "$hn")" "$(ms "$hb")" "$h_ratio" \
    "$(verdict "$h_ratio" 1.05)"
  printf '  %-44s %-10s baseline %-10s ratio %s (target <= 1.05): %s\n' \
    "window start-up to the first frame" "$(ms "$wn")" "$(ms "$wb")" "$w_ratio" \
    "$(verdict "$w_ratio" 1.05)"
fi
