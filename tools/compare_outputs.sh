#!/usr/bin/env bash
# Converts a corpus of real photos with two quibconvert binaries and compares every output byte
# for byte: several photos (PNG and JPEG, landscape and portrait, 0.3 to 15 megapixels) x
# settings (the defaults and profiles with colour and effect stages on) x targets (DOS and iCE
# ANSI, 256-colour ANSI, XBIN, BIN, PNG), each at -j 1 (one file at a time, every core on it) and
# with the default job count (files side by side, one core each). A change that must keep the
# bytes passes when nothing differs.
#
#   tools/compare_outputs.sh OLD_QUIBCONVERT NEW_QUIBCONVERT
#
# The photos come from Debian's plasma-workspace-wallpapers (installed with apt-get when missing).
# Exit status 0 when every output matches, 1 when any differs or a conversion fails.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 OLD_QUIBCONVERT NEW_QUIBCONVERT" >&2
  exit 2
fi
old="$1"
new="$2"
for bin in "$old" "$new"; do
  [[ -x "$bin" ]] || { echo "not an executable: $bin" >&2; exit 2; }
done

if ! dpkg-query -W -f='${Status}' plasma-workspace-wallpapers 2>/dev/null | grep -q 'install ok installed'; then
  if [[ "$(id -u)" -eq 0 ]]; then apt-get install -y --no-install-recommends plasma-workspace-wallpapers >&2
  else sudo apt-get install -y --no-install-recommends plasma-workspace-wallpapers >&2; fi
fi

walls=/usr/share/wallpapers
photos=(
  "$walls/Path/contents/images/1920x1080.jpg"
  "$walls/FallenLeaf/contents/images/1280x1024.jpg"
  "$walls/Flow/contents/images/720x1440.jpg"
  "$walls/Altai/contents/images/1080x1920.png"
  "$walls/Altai/contents/images/5120x2880.png"
  "$walls/Path/contents/images/640x480.jpg"
)
for p in "${photos[@]}"; do
  [[ -f "$p" ]] || { echo "missing photo: $p" >&2; exit 2; }
done

scratch="$(mktemp -d)"
trap 'rm -rf -- "$scratch"' EXIT

# Inputs get distinct names, as outputs are named after the input's stem.
mkdir -p "$scratch/in"
inputs=()
for p in "${photos[@]}"; do
  name="$(basename "$(dirname "$(dirname "$(dirname "$p")")")")-$(basename "$p")"
  ln -s "$p" "$scratch/in/$name"
  inputs+=("$scratch/in/$name")
done

# Profiles: the defaults, written by the old binary, then edited. Keys are the settings' own
# field names.
mkdir -p "$scratch/profiles"
"$old" --save-profile "$scratch/profiles/base.json" >/dev/null
edit_profile() {
  local name="$1" script="$2"
  python3 - "$scratch/profiles/base.json" "$scratch/profiles/$name.json" "$script" <<'EOF'
import json, sys
src, dst, script = sys.argv[1:4]
doc = json.load(open(src))
settings = doc["settings"] if "settings" in doc else doc
exec(script, {"s": settings, "doc": doc})
json.dump(doc, open(dst, "w"), indent=2)
EOF
}
edit_profile colors 's["pre_render_colors"].update(contrast=1.3, saturation=1.4, gamma=0.9, sepia=0.2)'
edit_profile effects 's["pre_render_effects"].update(bilateral_strength=0.6, sharpen=0.4, vignette=0.3, noise=0.1)'
edit_profile toon 's["pre_render_effects"].update(toon_levels=5, toon_edge_strength=0.7, gaussian_blur=0.3); s["geometric_scan"]["edge_mode"] = "Sobel"'
edit_profile laplacian 's["geometric_scan"].update(edge_mode="Laplacian", edge_outline_strength=1.2)'

targets=(dos_ansi ice_ansi ansi_256 xbin bin png)
format_of() {
  case "$1" in
    dos_ansi | ice_ansi | ansi_256) echo ans ;;
    xbin) echo xb ;;
    bin) echo bin ;;
    png) echo png ;;
  esac
}

failures=0
compared=0
run_set() {
  local bin="$1" out="$2" profile="$3" target="$4" jobs="$5"
  local fmt
  fmt="$(format_of "$target")"
  local args=(-q -f "$fmt" -o "$out")
  [[ "$profile" != default ]] && args+=(-p "$scratch/profiles/$profile.json")
  if [[ "$target" == png ]]; then args+=(-t ice_ansi); else args+=(-t "$target"); fi
  [[ "$jobs" != default ]] && args+=(-j "$jobs")
  mkdir -p "$out"
  "$bin" "${args[@]}" "${inputs[@]}" >/dev/null
}

for profile in default colors effects toon laplacian; do
  for target in "${targets[@]}"; do
    for jobs in 1 default; do
      a="$scratch/out/old/$profile-$target-$jobs"
      b="$scratch/out/new/$profile-$target-$jobs"
      if ! run_set "$old" "$a" "$profile" "$target" "$jobs" || ! run_set "$new" "$b" "$profile" "$target" "$jobs"; then
        echo "FAILED to convert: $profile $target -j $jobs" >&2
        failures=$((failures + 1))
        continue
      fi
      for f in "$a"/*; do
        compared=$((compared + 1))
        if ! cmp -s "$f" "$b/$(basename "$f")"; then
          echo "DIFFERS: $profile $target -j $jobs $(basename "$f")" >&2
          failures=$((failures + 1))
        fi
      done
      [[ "$(ls "$a" | wc -l)" -eq "${#inputs[@]}" && "$(ls "$b" | wc -l)" -eq "${#inputs[@]}" ]] || {
        echo "MISSING outputs: $profile $target -j $jobs" >&2
        failures=$((failures + 1))
      }
      rm -rf "$a" "$b"
    done
  done
done

echo "$compared outputs compared (${#inputs[@]} photos x 5 settings x ${#targets[@]} targets x 2 job counts), $failures differing or failed"
[[ $failures -eq 0 ]]
