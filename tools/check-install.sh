#!/usr/bin/env bash
# Checks what a user gets from an installation and from the Debian package:
#   1. configures and builds a Release tree in a temporary folder;
#   2. installs it into a temporary prefix and checks the installed layout;
#   3. runs the installed programs on the installed example captures and checks
#      for exit code 0 and a non-empty report (the same report from both);
#   4. lints the manual page (mandoc -T lint and man --warnings, any message fails);
#   5. builds the .deb with cpack, lists its contents and checks them.
# Missing packages are installed first (tools/install-packages.sh).
#
# Usage: tools/check-install.sh
# Environment: COVESCOPE_EXAMPLE_UNISIZE overrides the universe size of the
# examples (otherwise read from examples/README.md); CHECK_INSTALL_KEEP=1 keeps
# the temporary folder and prints where it is.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"

step() { printf '\n== %s\n' "$*"; }
fail() { printf 'check-install: FAILED: %s\n' "$*" >&2; exit 1; }

# --- Packages ---------------------------------------------------------------
bash "$root/tools/install-packages.sh" test || fail "packages"

work="$(mktemp -d "${TMPDIR:-/tmp}/covescope-install.XXXXXX")"
if [ "${CHECK_INSTALL_KEEP:-0}" = 1 ]; then
  trap 'echo "check-install: files kept in $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
build="$work/build"
prefix="$work/prefix"

# --- 1. Build -----------------------------------------------------------------
step "Configuring and building (Release) in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCOVESCOPE_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/configure.log" 2>&1 \
  || { tail -n 80 "$work/configure.log"; fail "configure"; }
cmake --build "$build" >"$work/build.log" 2>&1 || { tail -n 80 "$work/build.log"; fail "build"; }
# The project version, the one the programs and the package carry.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# --- 2. Install ---------------------------------------------------------------
step "Installing into $prefix"
cmake --install "$build"
doc="$prefix/share/doc/covescope"
man1="$prefix/share/man/man1"
for file in bin/covescan32 bin/covescan share/man/man1/covescan.1; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/covescan32" ] && [ -x "$prefix/bin/covescan" ] || fail "programs not executable"
[ -L "$man1/covescan32.1" ] && [ "$(readlink "$man1/covescan32.1")" = covescan.1 ] \
  || fail "share/man/man1/covescan32.1 is not a link to covescan.1"
# Every file of examples/ is installed, byte for byte.
for example in "$root"/examples/*; do
  [ -f "$example" ] || continue
  cmp -s "$example" "$doc/$(basename "$example")" \
    || fail "example not installed as is: $(basename "$example")"
done
for capture in sectors.txt ports.txt plots.txt; do
  [ -s "$doc/$capture" ] || fail "example capture missing or empty: $capture"
done

# --- 3. Run the installed programs on the installed examples -------------------
unisize="${COVESCOPE_EXAMPLE_UNISIZE:-}"
if [ -z "$unisize" ]; then
  unisize="$(grep -o -i '/unisize:[0-9]\+' "$root/examples/README.md" | head -n 1 | cut -d: -f2 || true)"
fi
[ -n "$unisize" ] || fail "no /unisize:<n> in examples/README.md; set COVESCOPE_EXAMPLE_UNISIZE"

run_examples() {
  local program="$1" folder="$work/run-$1"
  mkdir -p "$folder"
  step "Running the installed $program on the examples (/unisize:$unisize)"
  local status=0
  (cd "$folder" && "$prefix/bin/$program" "/sectfile:$doc/sectors.txt" \
    "/portfile:$doc/ports.txt" "/plotfile:$doc/plots.txt" "/unisize:$unisize" \
    /ports /fromterra /q "/outfile:$folder/bubbles.lst") >"$folder/stdout" || status=$?
  cat "$folder/stdout"
  [ "$status" -eq 0 ] || fail "$program exited with $status"
  [ -s "$folder/bubbles.lst" ] || fail "$program wrote an empty report"
  printf '%s: exit 0, report of %s lines\n' "$program" "$(wc -l <"$folder/bubbles.lst")"
}
# Both programs name that version in the banner of their usage text.
for program in covescan32 covescan; do
  banner="$("$prefix/bin/$program" '/?' | sed -n 2p)" || true
  [ "$banner" = "Covescope v$version" ] || fail "$program shows the banner '$banner'"
done

run_examples covescan32
run_examples covescan
cmp -s "$work/run-covescan32/bubbles.lst" "$work/run-covescan/bubbles.lst" \
  || fail "covescan32 and covescan wrote different reports"
sed -n '1,20p' "$work/run-covescan32/bubbles.lst"

# --- 4. Manual page -----------------------------------------------------------
step "Linting the manual page"
lint="$(mandoc -T lint "$man1/covescan.1" 2>&1)" || true
[ -z "$lint" ] || { printf '%s\n' "$lint"; fail "mandoc -T lint"; }
warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man1/covescan.1" 2>&1 >/dev/null)" || true
[ -z "$warnings" ] || { printf '%s\n' "$warnings"; fail "man --warnings"; }
# The second name shows the same page.
[ "$(MANWIDTH=80 man -l "$man1/covescan32.1" 2>/dev/null)" = "$(MANWIDTH=80 man -l "$man1/covescan.1" 2>/dev/null)" ] \
  || fail "covescan32.1 does not show the covescan.1 page"
echo "manual page: clean"

# --- 5. Debian package --------------------------------------------------------
step "Building the Debian package"
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$build"/covescope_*.deb)"
[ -f "$deb" ] || fail "no .deb produced"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb" | tee "$work/deb-contents"
[ "$(dpkg-deb -f "$deb" Package)" = covescope ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "dependencies were not computed"
# Loaded when a map is drawn, so named rather than computed.
for library in libgvc libcgraph; do
  dpkg-deb -f "$deb" Depends | grep -q "$library[0-9]" || fail "no dependency on $library"
done
for file in ./usr/bin/covescan32 ./usr/bin/covescan ./usr/share/man/man1/covescan.1 \
    ./usr/share/man/man1/covescan32.1 ./usr/share/doc/covescope/sectors.txt \
    ./usr/share/doc/covescope/formats.md; do
  grep -q " $file\( ->.*\)\?\$" "$work/deb-contents" || fail "not in the package: $file"
done
# The package holds only the programs, the manual page and the documents.
if grep -v -e ' \./usr/bin/covescan\(32\)\?$' -e ' \./usr/share/man/' -e ' \./usr/share/doc/covescope/' \
    -e '/$' "$work/deb-contents"; then
  fail "unexpected files in the package (above)"
fi

printf '\ncheck-install: OK\n'
