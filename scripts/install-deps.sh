#!/usr/bin/env bash
# Installs the Debian packages that building (and, with --test, testing)
# the chart maker needs. Runs apt-get update only when something is missing.
set -euo pipefail

build_pkgs=(cmake make g++ pkg-config libsdl2-dev libx11-dev libwayland-dev libwayland-bin
            wayland-protocols libxkbcommon-dev libdecor-0-dev libpng-dev zlib1g-dev
            hershey-fonts-data console-setup-linux unifont libfribidi-dev libutf8proc-dev)
test_pkgs=(libgtest-dev libgmock-dev xvfb xdotool x11-xkb-utils x11-utils xkb-data procps x11-apps imagemagick tmux
           screen i3-wm openbox xterm
           bash-completion desktop-file-utils
           clang libclang-rt-14-dev man-db clang-format clang-tidy
           librsvg2-bin libxml2-utils libxml2-dev kitty libgl1-mesa-dri
           sway grim foot libwayland-bin libwayland-dev libxkbcommon-dev
           mutter libdecor-0-plugin-1-cairo dbus
           dpkg-dev poppler-utils qpdf mupdf-tools ghostscript)
bench_pkgs=(libbenchmark-dev hyperfine libsixel-dev libsixel-bin chafa gnuplot-nox)
pkg_pkgs=(lintian dpkg-dev file desktop-file-utils)

want=("${build_pkgs[@]}")
for arg in "$@"; do
  case "$arg" in
    --test) want+=("${test_pkgs[@]}") ;;
    --bench) want+=("${bench_pkgs[@]}") ;;
    --package) want+=("${pkg_pkgs[@]}") ;;
    *) echo "usage: $0 [--test] [--bench] [--package]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${want[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
  --no-install-recommends "${missing[@]}"
