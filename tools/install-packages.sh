#!/usr/bin/env bash
# Installs the Debian packages that building or testing Covescope needs, those
# that are missing; does nothing when every one is there. The two lists, each
# package with its reason, are also in README.md (.ci/run checks that they
# agree):
#   build  the programs: compiler, CMake, Ninja, Graphviz and nlohmann/json;
#   test   the build's, and what the tests, CI, lint, the sanitizers and the
#          installation check use.
# Installs with apt-get as root, or through sudo otherwise; says what to
# install when neither can be had.
#
# Usage: tools/install-packages.sh build|test
#        tools/install-packages.sh --list build|test   (the names, one a line)
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config
  libgraphviz-dev nlohmann-json3-dev
)
test_packages=(
  "${build_packages[@]}"
  libgtest-dev libgmock-dev tmux
  chromium chromium-driver python3-selenium python3-jsonschema
  clang libclang-rt-14-dev
  clang-format clang-tidy
  mandoc man-db dpkg-dev
)

usage() {
  echo "usage: $0 [--list] build|test" >&2
  exit 2
}

list_only=0
if [ "${1:-}" = --list ]; then
  list_only=1
  shift
fi
case "${1:-}" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *) usage ;;
esac
[ $# -eq 1 ] || usage

if [ "$list_only" = 1 ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "install-packages: this is no Debian-like system (no dpkg-query or apt-get);" \
    "install your system's versions of: ${packages[*]}" >&2
  exit 1
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -gt 0 ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-packages: missing ${missing[*]}; not root and no sudo: as root, run" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "install-packages: installing ${missing[*]}"
if ! "${as_root[@]}" apt-get update -qq ||
   ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"; then
  echo "install-packages: could not install ${missing[*]}; as root, run" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
