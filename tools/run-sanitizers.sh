#!/usr/bin/env bash
# Runs what the ordinary build cannot show: memory and undefined-behaviour
# faults.
#   1. The whole test suite (unit and end-to-end tests, so the programs the
#      end-to-end tests start too) built with AddressSanitizer and
#      UndefinedBehaviorSanitizer, every report fatal.
#   2. A bounded fuzzing run of every libFuzzer target (fuzz/targets.txt), in
#      parallel, each starting from a scratch copy of its seeds (fuzz/seeds/)
#      and, when there is one, a grown corpus of its own in fuzz/corpus/
#      (kept out of the repository).
# Any sanitizer report, failed test, fuzzer crash, leak, time-out or
# out-of-memory input makes the script exit non-zero. Missing packages are
# installed first (tools/install-packages.sh).
#
# Usage: tools/run-sanitizers.sh [--tests-only | --fuzz-only]
# Environment:
#   FUZZ_SECONDS        fuzzing time per target (default 60)
#   SANITIZER_BUILD_DIR build folder of the sanitized tests (default build-asan)
#   FUZZ_BUILD_DIR      build folder of the fuzz targets (default build-fuzz)
#   CTEST_JOBS          parallel tests (default: the number of cores)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

mode="all"
case "${1:-}" in
  "") ;;
  --tests-only) mode="tests" ;;
  --fuzz-only) mode="fuzz" ;;
  *) echo "usage: $0 [--tests-only | --fuzz-only]" >&2; exit 2 ;;
esac

fuzz_seconds="${FUZZ_SECONDS:-60}"
asan_dir="${SANITIZER_BUILD_DIR:-build-asan}"
fuzz_dir="${FUZZ_BUILD_DIR:-build-fuzz}"
# Folders given as absolute paths stay where they are; others are in the tree.
case "$asan_dir" in /*) ;; *) asan_dir="$root/$asan_dir" ;; esac
case "$fuzz_dir" in /*) ;; *) fuzz_dir="$root/$fuzz_dir" ;; esac
jobs="${CTEST_JOBS:-$(nproc)}"
mapfile -t targets < <(grep -E '^[a-z0-9_]+$' fuzz/targets.txt)
[ ${#targets[@]} -gt 0 ] || { echo "run-sanitizers: no target in fuzz/targets.txt" >&2; exit 1; }

step() { printf '\n== %s\n' "$*"; }
fail() { printf 'run-sanitizers: FAILED: %s\n' "$*" >&2; exit 1; }

# --- Packages ---------------------------------------------------------------
bash tools/install-packages.sh test || fail "packages"

sanitize_flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# A sanitizer report ends the process with this code, which no program of the
# project uses, and is also written to a log file, so that a report in a child
# process is caught even when its test expected a failing exit code.
report_exit_code=86
common_options="exitcode=$report_exit_code:abort_on_error=0:print_summary=1"

# --- 1. The test suite under the sanitizers ---------------------------------
run_tests() {
  step "Sanitized build in $asan_dir"
  CXX=clang++ cmake -S . -B "$asan_dir" -G Ninja -DCOVESCOPE_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$sanitize_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize_flags" >/dev/null
  cmake --build "$asan_dir"

  local logs="$asan_dir/sanitizer-logs"
  rm -rf "$logs"
  mkdir -p "$logs"
  step "Test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
  local status=0
  ASAN_OPTIONS="$common_options:log_path=$logs/asan:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1" \
  UBSAN_OPTIONS="$common_options:log_path=$logs/ubsan:print_stacktrace=1:halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0" \
    ctest --test-dir "$asan_dir" --output-on-failure --no-tests=error -j"$jobs" || status=$?

  if compgen -G "$logs/*" >/dev/null; then
    for log in "$logs"/*; do
      printf '\n--- %s\n' "$log"
      cat "$log"
    done
    fail "sanitizer reports above"
  fi
  [ "$status" -eq 0 ] || fail "tests failed under the sanitizers"
  echo "Sanitized test suite: passed, no sanitizer report."
}

# --- 2. Fuzzing -------------------------------------------------------------
# A target's own dictionary, or the one of the text captures.
dictionary_of() {
  if [ -e "fuzz/$1.dict" ]; then
    echo "fuzz/$1.dict"
  else
    echo "fuzz/capture.dict"
  fi
}

run_fuzzers() {
  step "Fuzz targets in $fuzz_dir"
  CXX=clang++ cmake -S . -B "$fuzz_dir" -G Ninja -DCOVESCOPE_WERROR=ON -DCOVESCOPE_FUZZ=ON \
    -DCOVESCOPE_TESTS=OFF >/dev/null
  cmake --build "$fuzz_dir" --target fuzz_targets

  local work="$fuzz_dir/fuzz-run"
  rm -rf "$work/artifacts"
  mkdir -p "$work/artifacts"
  step "Fuzzing every target for $fuzz_seconds s, in parallel"
  local -A pid_of=()
  for target in "${targets[@]}"; do
    # New inputs go to a scratch corpus in the build folder, which starts as a
    # copy of the seeds; the seeds and a grown corpus in fuzz/corpus/ are only
    # read.
    [ -d "fuzz/seeds/$target" ] || fail "no seeds for $target in fuzz/seeds/$target"
    mkdir -p "$work/corpus/$target"
    cp -p "fuzz/seeds/$target"/* "$work/corpus/$target"/
    local grown=()
    [ -d "fuzz/corpus/$target" ] && grown=("fuzz/corpus/$target")
    "$fuzz_dir/fuzz/fuzz_$target" \
      -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
      -print_final_stats=1 -dict="$(dictionary_of "$target")" \
      -artifact_prefix="$work/artifacts/$target-" \
      "$work/corpus/$target" "${grown[@]}" </dev/null >"$work/$target.log" 2>&1 &
    pid_of[$target]=$!
  done

  local failed=()
  for target in "${targets[@]}"; do
    if ! wait "${pid_of[$target]}"; then
      failed+=("$target")
    fi
  done

  printf '\n%-16s %12s %8s %8s %10s\n' target executions cov ft exec/s
  for target in "${targets[@]}"; do
    local log="$work/$target.log"
    local runs cov ft speed
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    cov="$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)"
    ft="$(grep -Eo 'ft: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)"
    speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
    printf '%-16s %12s %8s %8s %10s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${speed:-?}"
  done

  if compgen -G "$work/artifacts/*" >/dev/null; then
    failed+=(artifacts)
  fi
  if [ ${#failed[@]} -gt 0 ]; then
    for target in "${targets[@]}"; do
      if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error|fuzz finding' \
          "$work/$target.log"; then
        printf '\n--- %s\n' "$work/$target.log"
        grep -E -A40 'ERROR: |runtime error|fuzz finding' "$work/$target.log" | head -80
      fi
    done
    ls -l "$work/artifacts" >&2 || true
    # The inputs themselves, so that a finding on a machine whose build folder
    # is gone can still be replayed (base64 -d > file; fuzz_<target> file).
    for artifact in "$work"/artifacts/*; do
      [ -f "$artifact" ] || continue
      printf '\n--- base64 of %s (%s bytes)\n' "$(basename "$artifact")" "$(stat -c %s "$artifact")"
      head -c 65536 "$artifact" | base64
    done
    fail "fuzzing found problems: ${failed[*]} (inputs in $work/artifacts)"
  fi
  echo "Fuzzing: no crash in any target."
}

if [ "$mode" != "fuzz" ]; then
  run_tests
fi
if [ "$mode" != "tests" ]; then
  run_fuzzers
fi
