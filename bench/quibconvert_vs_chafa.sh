#!/usr/bin/env bash
# Whole-process timing of quibconvert against chafa on a 5120x2880 PNG photo and a 1920x1080 JPEG
# photo, each at 80 columns and at 500x500 cells, both drawing 16-colour CP437-style symbol art of
# the same size from the same file. All four rows are measured in one run, so their ratios compare.
#
#   bench/quibconvert_vs_chafa.sh [path/to/quibconvert] [runs]
#
# The photos come from Debian's plasma-workspace-wallpapers and chafa from Debian's chafa; either
# is installed with apt-get when missing (as root, or through sudo). Each command runs `runs` times
# (default 5) after one warm-up run; the best wall-clock time counts.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
quibconvert="${1:-$here/../build/quibcli/quibconvert}"
runs="${2:-5}"

if [[ ! -x "$quibconvert" ]]; then
  echo "quibconvert not found at $quibconvert; build it first:" >&2
  echo "  cmake --build build --target quibconvert" >&2
  exit 2
fi

as_root() {
  if [[ "$(id -u)" -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

need_package() {
  local package="$1"
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "Installing $package ..." >&2
    as_root apt-get install -y --no-install-recommends "$package" >&2
  fi
}

need_package chafa
need_package plasma-workspace-wallpapers

# The first 5120x2880 PNG any wallpaper ships, in a fixed order so runs compare, and the 1920x1080
# JPEG of the "Path" wallpaper: the common case of a phone- or camera-sized photo.
photo="$(find /usr/share/wallpapers -type f -name '5120x2880.png' | LC_ALL=C sort | head -n 1)"
jpeg=/usr/share/wallpapers/Path/contents/images/1920x1080.jpg
if [[ -z "$photo" || ! -f "$jpeg" ]]; then
  echo "no 5120x2880 PNG or no Path 1920x1080 JPEG under /usr/share/wallpapers" >&2
  exit 1
fi

scratch="$(mktemp -d)"
trap 'rm -rf -- "$scratch"' EXIT

# Best wall-clock seconds of `runs` runs of the command (after one warm-up), output discarded,
# followed by the user + system CPU seconds of that run: on a shared machine the CPU time is the
# steadier number, and wall time above CPU time means the run waited for a core.
best_time() {
  if ! "$@" >/dev/null 2>"$scratch/stderr"; then
    echo "failed: $*" >&2
    cat "$scratch/stderr" >&2
    exit 1
  fi
  local best="" best_cpu="" wall user sys
  local TIMEFORMAT='%R %U %S'
  for ((i = 0; i < runs; i++)); do
    read -r wall user sys < <({ time "$@" >/dev/null 2>&1; } 2>&1)
    if [[ -z "$best" ]] || awk -v t="$wall" -v b="$best" 'BEGIN { exit !(t < b) }'; then
      best="$wall"
      best_cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')
    fi
  done
  echo "$best $best_cpu"
}

# quibconvert's grid for 80 columns follows the picture's aspect (cells twice as tall as wide):
# round(80 * 2880 / 5120 * 0.5) = 23 rows, round(80 * 1080 / 1920 * 0.5) = 23 rows too. chafa is
# given the same box and told to fill it.
echo "photos: $photo, $jpeg"
echo "quibconvert: $quibconvert ($("$quibconvert" --version))"
echo "chafa: $(chafa --version | head -n 1)"
echo "cores: $(nproc), best of $runs runs; load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
printf '%-14s %-10s %14s %8s %10s %8s %8s\n' "input" "cells" "quibconvert s" "cpu s" "chafa s" "cpu s" "ratio"

compare() {
  local input="$1" columns="$2" rows="$3" format="$4"
  local ours ours_cpu theirs theirs_cpu
  if [[ "$rows" == auto ]]; then
    read -r ours ours_cpu < <(best_time "$quibconvert" -q -c "$columns" -f "$format" -o "$scratch/out.$format" "$input")
    rows=23
  else
    read -r ours ours_cpu < <(best_time "$quibconvert" -q -c "$columns" -r "$rows" -f "$format" \
      -o "$scratch/out.$format" "$input")
  fi
  read -r theirs theirs_cpu < <(best_time chafa -f symbols -c 16 --stretch --size "${columns}x${rows}" "$input")
  printf '%-14s %-10s %14s %8s %10s %8s %8s\n' "$(basename "$(dirname "$(dirname "$(dirname "$input")")")")-$(basename "$input")" \
    "${columns}x${rows}" "$ours" "$ours_cpu" "$theirs" "$theirs_cpu" \
    "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
}

# 16-colour ANSI stops at 80 columns; the large grid is saved as 16-colour XBIN.
for input in "$photo" "$jpeg"; do
  compare "$input" 80 auto ans
  compare "$input" 500 500 xb
done
echo "ratio = quibconvert wall time / chafa wall time (below 1: quibconvert is faster)"
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
