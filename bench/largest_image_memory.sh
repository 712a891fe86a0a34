#!/usr/bin/env bash
# Peak resident memory and time of quibconvert on the largest image the decoder accepts: a
# 16384 x 8192 JPEG photo (512 MiB of RGBA) made from a Debian wallpaper by tools/large_photo.cpp,
# converted with the default settings at 80 columns and at 500 x 500 cells. The goal is a peak of
# at most three times the RGBA size, 1,572,864 KB.
#
#   bench/largest_image_memory.sh [path/to/quibconvert]
#
# The photo is made once into $QUIB_LARGE_PHOTO_DIR (default /tmp/quib-large-photo) and reused.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
quibconvert="${1:-$here/../build/quibcli/quibconvert}"
dir="${QUIB_LARGE_PHOTO_DIR:-/tmp/quib-large-photo}"
source_photo=/usr/share/wallpapers/Path/contents/images/1920x1080.jpg
limit_kb=$((3 * 16384 * 8192 * 4 / 1024))

[[ -x "$quibconvert" ]] || { echo "quibconvert not found at $quibconvert" >&2; exit 2; }
[[ -f "$source_photo" ]] || { echo "missing $source_photo (Debian's plasma-workspace-wallpapers)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time (Debian's time)" >&2; exit 2; }

mkdir -p "$dir"
photo="$dir/16384x8192.jpg"
if [[ ! -f "$photo" ]]; then
  g++ -std=c++20 -O2 -o "$dir/large_photo" "$here/../tools/large_photo.cpp" -ljpeg
  "$dir/large_photo" "$source_photo" "$photo.part" 16384 8192
  mv "$photo.part" "$photo"
fi

printf '%-10s %10s %14s %8s\n' "cells" "wall s" "peak KB" "of goal"
run() {
  local label="$1" format="$2"
  shift 2
  local out="$dir/out.$format"
  /usr/bin/time -v "$quibconvert" -q "$@" -f "$format" -o "$out" "$photo" 2>"$dir/time.txt" >/dev/null || {
    cat "$dir/time.txt" >&2
    exit 1
  }
  local peak wall
  peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$dir/time.txt")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + t[i]; print s }' "$dir/time.txt")
  printf '%-10s %10.2f %14s %7.1f%%\n' "$label" "$wall" "$peak" "$(awk -v p="$peak" -v l="$limit_kb" 'BEGIN { print 100 * p / l }')"
  rm -f "$out"
}
# 16-colour ANSI stops at 80 columns; the large grid is saved as XBIN.
run "80 cols" ans -c 80
run "500x500" xb -c 500 -r 500
