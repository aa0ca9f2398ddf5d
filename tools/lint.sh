#!/usr/bin/env bash
# Lints the tree:
#   1. formatting: clang-format --dry-run -Werror on every C++ file under src,
#      tests, tools, bench and fuzz (.clang-format);
#   2. clang-tidy on every source file under src (.clang-tidy, whose checks
#      are all errors), with the compile commands of a build folder.
# Both stages always run; the script exits non-zero when either finds
# anything. Missing packages are installed first (tools/install-packages.sh).
#
# Usage: tools/lint.sh [BUILD_DIR]
#   BUILD_DIR holds compile_commands.json (default build-lint, configured here
#   without building when it has none).
# Environment: LINT_JOBS parallel clang-tidy runs (default: the number of cores).
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root" || exit 1
build="${1:-build-lint}"
jobs="${LINT_JOBS:-$(nproc)}"

bash tools/install-packages.sh test || exit 1

status=0

echo "== clang-format"
mapfile -t formatted < <(find src tests tools bench fuzz -type f \
  \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | sort)
# One line per file that differs; clang-format --dry-run FILE shows where.
# shellcheck disable=SC2016  # $1 belongs to the inner shell
mapfile -t unformatted < <(printf '%s\n' "${formatted[@]}" |
  xargs -P "$jobs" -I{} sh -c 'clang-format --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' _ {} |
  sort)
if [ ${#unformatted[@]} -gt 0 ]; then
  status=1
  printf 'not formatted: %s\n' "${unformatted[@]}"
  echo "lint: ${#unformatted[@]} of ${#formatted[@]} files differ from .clang-format (clang-format -i fixes them)"
else
  echo "${#formatted[@]} files formatted as .clang-format says"
fi

echo "== clang-tidy"
if [ ! -e "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -G Ninja -DCOVESCOPE_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null ||
    exit 1
fi
mapfile -t sources < <(find src -type f -name '*.cpp' | sort)
tidy_log="$(mktemp)"
trap 'rm -f "$tidy_log"' EXIT
if ! printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -n 1 clang-tidy -p "$build" --quiet >"$tidy_log" 2>&1; then
  status=1
fi
# Only the findings: clang-tidy also counts the warnings it suppressed.
grep -E '(warning|error): ' "$tidy_log" | sort -u
if [ $status -eq 0 ]; then
  echo "${#sources[@]} sources clean"
else
  echo "lint: $(grep -cE '(warning|error): ' "$tidy_log") clang-tidy finding(s) or formatting errors"
fi
exit $status
