#!/usr/bin/env bash
# Runs two builds of both programs side by side on the bundled examples and on
# universes written by covegen, with a set of option lists, and compares what
# each run leaves: standard output, standard error, the exit code and every
# file in its folder, byte for byte. For changes that must not change
# behaviour (a tidy-up, a faster reader).
#
# Usage: tools/compare-builds.sh OLD_BUILD NEW_BUILD [SIZES]
#   OLD_BUILD, NEW_BUILD  build folders holding covescan32, covescan, covegen
#   SIZES                 universe sizes, comma-separated (default
#                         1000,5000,20000,65535)
# Prints one line per difference and a summary; exit 1 when anything differs.
set -uo pipefail
old="$(cd "$1" && pwd)"
new="$(cd "$2" && pwd)"
sizes="${3:-1000,5000,20000,65535}"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1700000000

runs=0
differences=0

# run_case NAME UNIVERSE_DIR ARGS...: each build in a fresh copy of the folder.
run_case() {
  local name="$1" data="$2"
  shift 2
  local program
  for program in covescan32 covescan; do
    local side
    for side in old new; do
      local dir="$work/run/$side"
      rm -rf "$dir"
      mkdir -p "$dir"
      cp -r "$data"/. "$dir"/
      local build="$old"
      [ "$side" = new ] && build="$new"
      (cd "$dir" && "$build/$program" "$@" >"$work/$side.stdout" 2>"$work/$side.stderr" </dev/null
       echo $? >"$work/$side.exit")
      mv "$dir" "$work/run/$side.done"
    done
    runs=$((runs + 1))
    local what
    for what in stdout stderr exit; do
      if ! cmp -s "$work/old.$what" "$work/new.$what"; then
        echo "DIFFERS: $name $program: $what"
        differences=$((differences + 1))
      fi
    done
    if ! diff -r -q "$work/run/old.done" "$work/run/new.done" >"$work/files.diff"; then
      echo "DIFFERS: $name $program: files"
      sed 's/^/    /' "$work/files.diff"
      differences=$((differences + 1))
    fi
    rm -rf "$work/run/old.done" "$work/run/new.done"
  done
}

mkdir -p "$work/examples"
cp "$root"/examples/*.txt "$work/examples/"
ex=(/unisize:700 /sectfile:sectors.txt /portfile:ports.txt /plotfile:plots.txt)
run_case examples-default "$work/examples" "${ex[@]}"
run_case examples-worked "$work/examples" "${ex[@]}" /ports /fromterra /fromsd /stardock:30 /from:12
run_case examples-web "$work/examples" "${ex[@]}" /ports /fromterra /htmlfile:page.html /jsonfile:out.json /listfile:lists.txt
run_case examples-update "$work/examples" "${ex[@]}" /update /binfile:db.bin /cimoutfile:cim.txt /twxoutfile:out.twx /listfile:lists.txt /info
run_case examples-find "$work/examples" "${ex[@]}" /find:94 /info /q

IFS=, read -r -a size_list <<<"$sizes"
for size in "${size_list[@]}"; do
  for explored in 1 0.9; do
    u="$work/u$size-$explored"
    mkdir -p "$u"
    "$new/covegen" --seed 7 --size "$size" --explored "$explored" --out "$u" --twx game.twx >/dev/null
    # A database both builds read, written once by the old build.
    (cd "$u" && "$old/covescan32" /unisize:"$size" /sectfile:sectors.txt /update /binfile:seed.db /q \
      >/dev/null 2>&1 </dev/null)
    base=(/unisize:"$size" /sectfile:sectors.txt /portfile:ports.txt /plotfile:plots.txt /q)
    tag="u$size-$explored"
    run_case "$tag-default" "$u" "${base[@]}"
    run_case "$tag-ports-distances" "$u" "${base[@]}" /ports /fromterra /fromsd /fromc0 /stardock:$((size / 2)) /class0:$((size / 3)) /from:$((size - 1))
    run_case "$tag-maxent3" "$u" "${base[@]}" /maxent:3 /maxbub:99999
    run_case "$tag-bogus" "$u" "${base[@]}" /max:200 /maxent:5 /bogus /maxbub:99999
    run_case "$tag-web" "$u" "${base[@]}" /htmlfile:page.html /jsonfile:out.json /listfile:lists.txt /fromterra
    run_case "$tag-outputs" "$u" "${base[@]}" /binfile:db.bin /twxoutfile:out.twx /cimoutfile:cim.txt /avoidunex
    run_case "$tag-update" "$u" "${base[@]}" /update /binfile:db.bin /warps /info /listfile:lists.txt
    run_case "$tag-tunnel" "$u" "${base[@]}" /tunnel /min:3 /max:30 /noexpset
    run_case "$tag-merge" "$u" "${base[@]}" /binfile:seed.db /twxfile:game.twx /twxoutfile:out.twx /cimoutfile:cim.txt /ports
    run_case "$tag-database" "$u" /unisize:"$size" /binfile:seed.db /q /maxent:2
    run_case "$tag-error" "$u" /unisize:100 /sectfile:sectors.txt
  done
done
echo "compare-builds: $runs runs of each build, $differences difference(s)"
[ "$differences" = 0 ]
