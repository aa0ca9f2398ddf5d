#!/usr/bin/env bash
# Stress test of how a run writes its files, on a 65,535-sector universe:
#
#   1. each of the seven outputs made to fail (a full device, or the file size
#      limit) in a run writing all seven over an earlier run's files: which
#      files changed, the exit code, the line on standard error;
#   2. SIGINT and SIGTERM at random moments of such a run: each group of
#      files (what the run keeps: database, TWX export, CIM-style listing; the
#      views of the search: report, web page, JSON file, list file) is all old
#      or all new, and no temporary file is left;
#   3. kill -9 at random moments, each followed by a normal run: no temporary
#      file or lock file is left after it;
#   4. two runs updating one database started together: the database holds
#      both runs' data;
#   5. two searches writing files of the same names started together: the
#      views are all one run's.
#
# usage: tools/stress-outputs.sh [BUILD_DIR] [--baseline PATH] [--signals N] [--kills N]
#                                [--pairs N]
# BUILD_DIR (default build) holds covescan32 and covegen. With --baseline,
# experiments 4 and 5 run with that covescan32 too, for comparison. Figures go
# to standard output; the exit status is 1 when any run broke a rule.
set -u

build=build
baseline=
signals=30
kills=10
pairs=10
while [ $# -gt 0 ]; do
  case "$1" in
    --baseline) baseline="$2"; shift 2 ;;
    --signals) signals="$2"; shift 2 ;;
    --kills) kills="$2"; shift 2 ;;
    --pairs) pairs="$2"; shift 2 ;;
    *) build="$1"; shift ;;
  esac
done
program="$(cd "$build" && pwd)/covescan32"
covegen="$(cd "$build" && pwd)/covegen"
[ -x "$program" ] && [ -x "$covegen" ] || { echo "no covescan32 and covegen in $build" >&2; exit 2; }

export SOURCE_DATE_EPOCH=1700000000
work="$(mktemp -d "${TMPDIR:-/tmp}/stress-outputs.XXXXXX")"
trap 'rm -rf "$work"' EXIT
broken=0

kept=(u.db u.twx cim.txt)
views=(report.lst page.html page.json lists.txt)
outputs=(/binfile:u.db /twxoutfile:u.twx /cimoutfile:cim.txt /outfile:report.lst
         /htmlfile:page.html /jsonfile:page.json /listfile:lists.txt)
first=(/q /unisize:65535 /sectfile:sectors.txt)
next=(/q /sectfile:sectors.txt /portfile:ports.txt /plotfile:plots.txt /ports)

"$covegen" --seed 19 --size 65535 --out "$work/captures" >/dev/null
mkdir "$work/earlier" "$work/new"
cp "$work/captures/"* "$work/earlier/"
(cd "$work/earlier" && "$program" "${first[@]}" "${outputs[@]}" >/dev/null 2>&1) \
  || { echo "the earlier run failed" >&2; exit 2; }
cp "$work/earlier/"* "$work/new/"
(cd "$work/new" && "$program" "${next[@]}" "${outputs[@]}" >/dev/null 2>&1) \
  || { echo "the next run failed" >&2; exit 2; }

# Prepares $work/run as the earlier run left it.
fresh() {
  rm -rf "$work/run"
  cp -a "$work/earlier" "$work/run"
}

# old, new or MIXED for a file of $work/run; "other" when it is neither.
state() {
  if cmp -s "$work/run/$1" "$work/earlier/$1"; then
    if cmp -s "$work/run/$1" "$work/new/$1"; then echo same; else echo old; fi
  elif cmp -s "$work/run/$1" "$work/new/$1"; then
    echo new
  else
    echo other
  fi
}

# old, new or mixed for a group (arguments: its files).
group() {
  local seen=
  for f in "$@"; do
    local s
    s="$(state "$f")"
    case "$s" in
      same) ;;
      other) echo mixed; return ;;
      *) if [ -z "$seen" ]; then seen="$s"; elif [ "$seen" != "$s" ]; then echo mixed; return; fi ;;
    esac
  done
  echo "${seen:-old}"
}

# The names of what is left in $work/run besides the earlier run's files.
leftovers() {
  (cd "$work/run" && for f in *; do [ -e "$work/earlier/$f" ] || printf '%s ' "$f"; done)
}

echo "== 1. Each output made to fail, over an earlier run's files (65,535 sectors)"
same=
for f in "${kept[@]}" "${views[@]}"; do
  cmp -s "$work/earlier/$f" "$work/new/$f" && same+="$f "
done
[ -n "$same" ] && echo "(the same in the earlier and the next run, so never listed: $same)"
printf '| %-36s | %-30s | %-4s | %s\n' "failing output" "files changed" "exit" "standard error"
# The next run's arguments with each given option in place of the one of
# its name (or added).
changed_run() {
  local arguments=("${next[@]}" "${outputs[@]}") change i found
  for change in "$@"; do
    found=no
    for i in "${!arguments[@]}"; do
      if [ "${arguments[$i]%%:*}" = "${change%%:*}" ]; then
        arguments[$i]="$change"
        found=yes
      fi
    done
    [ "$found" = yes ] || arguments+=("$change")
  done
  printf '%s\n' "${arguments[@]}"
}

fail_case() {
  local label="$1" limit="$2" ignore="$3"; shift 3
  fresh
  local arguments
  mapfile -t arguments < <(changed_run "$@")
  local code
  (
    cd "$work/run" || exit 2
    [ "$ignore" = yes ] && trap '' XFSZ
    [ -n "$limit" ] && ulimit -f "$limit"
    exec "$program" "${arguments[@]}" >"$work/out.txt" 2>"$work/err.txt"
  )
  code=$?
  local changed=
  for f in "${kept[@]}" "${views[@]}"; do
    [ "$(state "$f")" = new ] && changed+="$f "
  done
  local a b
  a="$(group "${kept[@]}")"
  b="$(group "${views[@]}")"
  [ "$a" = mixed ] || [ "$b" = mixed ] || [ -n "$(leftovers)" ] && broken=1
  printf '| %-36s | %-30s | %-4s | %s\n' "$label" "${changed:-none}" "$code" \
    "$(grep -v 'store of' "$work/err.txt" | tr '\n' ' ')"
}
fail_case "database (size limit 512 KiB)" 512 yes
fail_case "database (size limit, SIGXFSZ)" 512 no
fail_case "TWX export (/dev/full)" "" no /twxoutfile:/dev/full
fail_case "TWX export (size limit 6 MiB)" 6144 yes
fail_case "CIM-style listing (/dev/full)" "" no /cimoutfile:/dev/full
fail_case "report (/dev/full)" "" no /outfile:/dev/full
fail_case "web page (/dev/full)" "" no /htmlfile:/dev/full
fail_case "JSON file (/dev/full)" "" no /jsonfile:/dev/full
fail_case "list file (/dev/full)" "" no /listfile:/dev/full
fail_case "list file under /update (/dev/full)" "" no /update /listfile:/dev/full

echo
echo "== 2. Signals at random moments of the run ($signals SIGINT, $signals SIGTERM)"
declare -A outcome
start=$(date +%s%N)
fresh
(cd "$work/run" && "$program" "${next[@]}" "${outputs[@]}" >/dev/null 2>&1)
runtime_ms=$(( ($(date +%s%N) - start) / 1000000 ))
early_ms=$(( runtime_ms * 15 / 100 + 1 ))
echo "a whole run takes ${runtime_ms} ms; every other signal falls in its first ${early_ms} ms"
echo "(the inputs and what the run keeps), the others in 0 .. $((runtime_ms * 5 / 4)) ms"
for sig in INT TERM; do
  for trial in $(seq "$signals"); do
    fresh
    if [ $((trial % 2)) = 0 ]; then
      delay=$(( RANDOM % early_ms ))
    else
      delay=$(( RANDOM % (runtime_ms * 5 / 4 + 1) ))
    fi
    (cd "$work/run" && exec "$program" "${next[@]}" "${outputs[@]}" >/dev/null 2>&1) &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
    kill -s "$sig" "$pid" 2>/dev/null
    { wait "$pid"; } 2>/dev/null
    code=$?
    a="$(group "${kept[@]}")"
    b="$(group "${views[@]}")"
    left="$(leftovers)"
    key="$sig exit $code: kept $a, views $b${left:+, left: $left}"
    outcome[$key]=$(( ${outcome[$key]:-0} + 1 ))
    if [ "$a" = mixed ] || [ "$b" = mixed ] || [ -n "$left" ]; then broken=1; fi
  done
done
for key in "${!outcome[@]}"; do
  printf '%3d x %s\n' "${outcome[$key]}" "$key"
done | sort -k3

echo
echo "== 3. kill -9 at random moments ($kills), each followed by a normal run"
lingering=0
tmp_after_kill=0
for _ in $(seq "$kills"); do
  fresh
  delay=$(( RANDOM % (runtime_ms + 1) ))
  (cd "$work/run" && exec "$program" "${next[@]}" "${outputs[@]}" >/dev/null 2>&1) &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -s KILL "$pid" 2>/dev/null
  { wait "$pid"; } 2>/dev/null
  [ -n "$(leftovers)" ] && tmp_after_kill=$((tmp_after_kill + 1))
  (cd "$work/run" && "$program" "${next[@]}" "${outputs[@]}" >/dev/null 2>&1)
  left="$(leftovers)"
  if [ -n "$left" ]; then
    lingering=$((lingering + 1))
    echo "left after the normal run: $left"
    broken=1
  fi
done
echo "$tmp_after_kill of $kills kills left temporary or lock files; after the next run $lingering did"

# Two halves of the sector capture, for two runs that each add one.
head -n 40000 "$work/captures/sectors.txt" > "$work/first-half.txt"
tail -n +40001 "$work/captures/sectors.txt" > "$work/second-half.txt"
mkdir "$work/both"
(cd "$work/both" &&
  "$program" /q /update /unisize:65535 /binfile:u.db /sectfile:"$work/first-half.txt" &&
  "$program" /q /update /binfile:u.db /sectfile:"$work/second-half.txt" &&
  "$program" /q /update /binfile:u.db /cimoutfile:cim.txt) >/dev/null 2>&1

# Two runs on one database, started together.
pairs_of() {
  local scanner="$1" kept_both=0 waited=0
  for _ in $(seq "$pairs"); do
    rm -rf "$work/pair"
    mkdir "$work/pair"
    (
      cd "$work/pair" || exit 2
      "$scanner" /q /update /unisize:65535 /binfile:u.db /sectfile:"$work/first-half.txt" \
        >/dev/null 2>err1.txt &
      "$scanner" /q /update /unisize:65535 /binfile:u.db /sectfile:"$work/second-half.txt" \
        >/dev/null 2>err2.txt &
      wait
      "$program" /q /update /binfile:u.db /cimoutfile:cim.txt >/dev/null 2>&1
    )
    cmp -s "$work/pair/cim.txt" "$work/both/cim.txt" && kept_both=$((kept_both + 1))
    cat "$work/pair/err1.txt" "$work/pair/err2.txt" | grep -q "waiting for another run" \
      && waited=$((waited + 1))
  done
  echo "$kept_both of $pairs pairs kept both runs' data; in $waited one run said it waited"
}

echo
echo "== 4. Two runs updating one database, started together ($pairs pairs)"
printf 'this build: '
pairs_of "$program"
[ -n "$baseline" ] && { printf 'baseline:   '; pairs_of "$baseline"; }

# Two searches writing the same views, started together: the views are all
# one run's (each run's alone are the references).
searches_of() {
  local scanner="$1" whole=0 tries=$((pairs + 2))
  for m in 3 5; do
    rm -rf "$work/alone$m"
    cp -a "$work/captures" "$work/alone$m"
    (cd "$work/alone$m" && "$scanner" /q /unisize:65535 /sectfile:sectors.txt /min:$m \
      /outfile:report.lst /htmlfile:page.html /jsonfile:page.json /listfile:lists.txt \
      >/dev/null 2>&1)
  done
  for _ in $(seq "$tries"); do
    rm -rf "$work/shared"
    cp -a "$work/captures" "$work/shared"
    (
      cd "$work/shared" || exit 2
      for m in 3 5; do
        "$scanner" /q /unisize:65535 /sectfile:sectors.txt /min:$m /outfile:report.lst \
          /htmlfile:page.html /jsonfile:page.json /listfile:lists.txt >/dev/null 2>&1 &
      done
      wait
    )
    for m in 3 5; do
      local all=1
      for f in "${views[@]}"; do
        cmp -s "$work/shared/$f" "$work/alone$m/$f" || all=0
      done
      [ "$all" = 1 ] && { whole=$((whole + 1)); break; }
    done
  done
  echo "$whole of $tries tries left one run's views whole"
  [ "$whole" = "$tries" ]
}

echo
echo "== 5. Two searches writing the same views, started together"
printf 'this build: '
searches_of "$program" || broken=1
[ -n "$baseline" ] && { printf 'baseline:   '; searches_of "$baseline"; }

echo
if [ "$broken" = 0 ]; then
  echo "every group was all old or all new, and nothing was left behind"
else
  echo "SOME RUN BROKE A RULE (see above)"
fi
exit "$broken"
