#!/usr/bin/env bash
# Runs libFuzzer targets from a QUIB_FUZZ build, each for a while, at the lowest priority.
#   tools/fuzz_run.sh [seconds per target] [target...]     (default: 150 s, every target)
# New inputs go to <build>/fuzz-work/<target>/ so the committed seeds stay as they are; crashes,
# hangs and leaks land in <build>/fuzz-findings/<target>/ and a summary line per target in
# <build>/fuzz-findings/summary.txt.
#   QUIB_FUZZ_BUILD_DIR (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=$root/${QUIB_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${1:-150}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_png fuzz_jpeg fuzz_gif fuzz_webp fuzz_bmp fuzz_font_import fuzz_profile_json fuzz_ui_state_json
           fuzz_presets_json fuzz_prerender fuzz_render_job fuzz_box_sums fuzz_outline_sums fuzz_bilateral
           fuzz_palette_lookup fuzz_cell_sampling fuzz_png_unfilter)
fi

# The differential targets read sizes and values, not a format: they have no dictionary.
dictionary_for() {
  case $1 in
    fuzz_png | fuzz_jpeg | fuzz_gif | fuzz_webp | fuzz_bmp) echo "$root/fuzz/dict/${1#fuzz_}.dict" ;;
    fuzz_font_import) echo "$root/fuzz/dict/font.dict" ;;
    fuzz_*_json | fuzz_prerender | fuzz_render_job) echo "$root/fuzz/dict/json.dict" ;;
  esac
}

# A render job may draw the largest grid (500 x 500 cells, a 4000 x 8000 raster through every
# writer), which takes several seconds under the sanitizers, as may a differential target's plain
# form on a loaded machine; the other targets stay at 10 s.
timeout_for() {
  case $1 in
    fuzz_render_job | fuzz_box_sums | fuzz_outline_sums | fuzz_bilateral | fuzz_palette_lookup | \
      fuzz_cell_sampling | fuzz_png_unfilter) echo 30 ;;
    *) echo 10 ;;
  esac
}

mkdir -p "$build/fuzz-findings"
for target in "${targets[@]}"; do
  work="$build/fuzz-work/$target"
  findings="$build/fuzz-findings/$target"
  mkdir -p "$work" "$findings"
  log="$findings/fuzz-0.log"  # -jobs writes the job's output there, in the working folder
  status=0
  dictionary=$(dictionary_for "$target")
  (cd "$findings" && nice -n 19 "$build/fuzz/$target" "$work" "$root/fuzz/corpus/$target" \
    ${dictionary:+-dict="$dictionary"} -max_total_time="$seconds" -rss_limit_mb=1024 -timeout="$(timeout_for "$target")" \
    -jobs=1 -workers=1 -max_len=65536 -artifact_prefix="$findings/" -print_final_stats=1 >run.log 2>&1) ||
    status=$?
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  # Slow units are inputs that took over 10 s (often a loaded machine), not faults: counted apart.
  echo "$target runs=$runs exit=$status findings=$(find "$findings" -type f ! -name '*.log' ! -name 'slow-unit-*' | wc -l)" \
    "slow=$(find "$findings" -type f -name 'slow-unit-*' | wc -l)" |
    tee -a "$build/fuzz-findings/summary.txt"
done
