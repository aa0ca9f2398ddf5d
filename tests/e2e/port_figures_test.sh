#!/usr/bin/env bash
# The port amounts and percentages covescan32 reads from a port capture, as it
# writes them to a TWX export, checked line by line by tools/check-port-figures.py
# (which reads both files on its own): every port of the bundled examples (262
# ports of a 700-sector universe) and of a 1,000-sector universe from covegen;
# and as it writes them to the JSON file, 20 ports picked at random (seed 21)
# among the 129 of the examples' capture that a /maxent:3 /max:400 run shows
# in its bubbles and port pairs.
#
# Usage: port_figures_test.sh COVESCAN32 COVEGEN EXAMPLES_DIR CHECK_SCRIPT
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 COVESCAN32 COVEGEN EXAMPLES_DIR CHECK_SCRIPT" >&2
  exit 2
fi
covescan32="$(realpath "$1")"
covegen="$(realpath "$2")"
examples="$(realpath "$3")"
check="$(realpath "$4")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/examples"
cp "$examples"/sectors.txt "$examples"/ports.txt "$examples"/plots.txt "$work/examples/"
(cd "$work/examples" &&
  "$covescan32" /unisize:700 /sectfile:sectors.txt /portfile:ports.txt /plotfile:plots.txt \
    /twxoutfile:out.twx /update /q >/dev/null)
python3 "$check" "$work/examples/ports.txt" --twx "$work/examples/out.twx" --all | tail -n 1
(cd "$work/examples" &&
  "$covescan32" /unisize:700 /sectfile:sectors.txt /portfile:ports.txt /plotfile:plots.txt \
    /maxent:3 /max:400 /jsonfile:out.json /q >/dev/null)
python3 "$check" "$work/examples/ports.txt" --json "$work/examples/out.json" --seed 21 | tail -n 1

"$covegen" --seed 11 --size 1000 --out "$work/generated" >/dev/null
(cd "$work/generated" &&
  "$covescan32" /unisize:1000 /sectfile:sectors.txt /portfile:ports.txt /twxoutfile:out.twx \
    /update /q >/dev/null)
python3 "$check" "$work/generated/ports.txt" --twx "$work/generated/out.twx" --all | tail -n 1
