#!/usr/bin/env bash
# Installs the build into a fresh temporary prefix and checks the result as a desktop and a shell
# would: every file in its place, the desktop entry valid, the manual pages render without
# warnings, the installed quibconvert runs, and its bash completion offers targets, looks, setting
# paths and an enumeration's names.
#   install_test.sh BUILD_DIR CMAKE
set -euo pipefail
build=$1
cmake=${2:-cmake}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
  cat "$prefix.log" >&2
  rm -f "$prefix.log"
  fail "cmake --install"
}
rm -f "$prefix.log"

for file in bin/quibsolvanta bin/quibconvert share/applications/quibsolvanta.desktop \
  share/icons/hicolor/scalable/apps/quibsolvanta.svg share/man/man1/quibconvert.1 \
  share/man/man1/quibsolvanta.1 share/bash-completion/completions/quibconvert; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/quibconvert" ] || fail "quibconvert is not executable"

desktop-file-validate "$prefix/share/applications/quibsolvanta.desktop" || fail "desktop-file-validate"
grep -q '^Exec=quibsolvanta %f$' "$prefix/share/applications/quibsolvanta.desktop" || fail "Exec line"
grep -q '^MimeType=.*image/png;.*image/jpeg;.*image/webp;' "$prefix/share/applications/quibsolvanta.desktop" ||
  fail "MimeType line"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/quibsolvanta.svg" || fail "icon is not SVG"

for page in quibconvert quibsolvanta; do
  warnings=$(groff -man -ww -z "$prefix/share/man/man1/$page.1" 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page.1: $warnings"
  MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>/dev/null | grep -q "^NAME" || fail "man -l $page.1"
done

"$prefix/bin/quibconvert" --version | grep -q '^quibconvert ' || fail "installed quibconvert --version"

# The completion, driven as bash drives it: COMP_WORDS in, COMPREPLY out.
complete_words() {
  bash --norc -c '
    source /usr/share/bash-completion/bash_completion
    compopt() { :; }  # only a real completion run may set options
    source "$1/share/bash-completion/completions/quibconvert"
    PATH="$1/bin:$PATH"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    _quibconvert quibconvert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' bash "$prefix" "$@"
}
expect_offer() {
  local want=$1
  shift
  local offered
  offered=$(complete_words "$@")
  grep -qx -- "$want" <<<"$offered" || fail "completing '$*' does not offer '$want' (offered: $offered)"
}
expect_offer ice_ansi quibconvert --target ''
expect_offer toon_ink quibconvert --look t
expect_offer metal_split quibconvert --style m
expect_offer settings quibconvert --list s
expect_offer --print quibconvert --pr
expect_offer 'geometric_scan.color_metric=' quibconvert --set geometric_scan.col
expect_offer 'geometric_scan.color_metric=Ciede2000' quibconvert --set geometric_scan.color_metric=Ci
echo "installed and checked in $prefix"
