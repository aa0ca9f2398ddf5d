#!/usr/bin/env bash
# The programs on a real terminal, as a person sees them: tmux runs them in a
# pane, send-keys types, capture-pane reads the screen.
#   1. Every phase line ends with its counter rewritten in place: the screen
#      shows the label and the last value, with no digit of an earlier value.
#   2. The space bar ends prospecting early; the bubbles found so far are
#      trimmed and reported, and the counter never reached the universe size.
#   3. Ctrl-C prints "Aborting." and exits with 1.
#   After every run the terminal is as it was: echo and canonical input on,
#   and the cursor, hidden while the program runs, shown again (the program
#   itself writes ESC[?25h on the way out).
#
# Usage: terminal_test.sh COVESCAN32 COVESCAN COVEGEN
# Exit codes: 0 passed, 1 failed, 77 skipped (tmux missing).
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 COVESCAN32 COVESCAN COVEGEN" >&2
  exit 2
fi
covescan32="$(realpath "$1")"
covescan="$(realpath "$2")"
covegen="$(realpath "$3")"

SKIP=77
# Prospecting of the large universe must last well beyond the moment a key is
# sent: a pocket may be up to 60000 sectors with 50 entrances, which takes
# minutes to search in full, and no store limit may end it first.
LONG_SEARCH=(/unisize:65535 /sectfile:sectors.txt /min:2 /max:60000 /maxent:50 /maxbub:100000000)
WAIT_SECONDS=120

# A test installs nothing: .ci/run installs tmux with the other packages.
if ! command -v tmux >/dev/null; then
  echo "terminal_test: SKIPPED: tmux is not installed (apt-get install tmux)"
  exit $SKIP
fi

work="$(mktemp -d)"
socket="$work/tmux.socket"
tm() { tmux -S "$socket" "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1 || true
  # The pane's processes may still be writing into the folder as they end.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$work" 2>/dev/null && break
    sleep 0.2
  done
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# A clean shell in a pane wide enough for every line; the raw bytes the pane
# receives are kept too. Sanitizer settings pass through, so that a sanitized
# build reports the way the rest of the suite does.
pane_env=(PATH="$PATH" HOME="$work" TERM=xterm-256color PS1='$ ')
for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -n "${!name:-}" ] && pane_env+=("$name=${!name}")
done
tm -f /dev/null new-session -d -s covescope -x 200 -y 50 \
  "env -i $(printf '%q ' "${pane_env[@]}") bash --norc --noprofile -i"
tm set-option -g history-limit 50000
tm pipe-pane -t covescope -o "cat >> '$work/raw.log'"

# The whole pane, history included, wrapped lines joined. Checks grep a copy
# of it: a grep -q that stops reading early must not fail the pipeline.
screen() { tm capture-pane -t covescope -p -J -S -; }
on_screen() { grep "$@" <<< "$(screen)"; }
clear_screen() {
  tm send-keys -t covescope -l "clear"
  tm send-keys -t covescope Enter
  tm clear-history -t covescope
  sleep 0.3
}

run_number=0
# Types a command into the pane; its exit code goes to a file of its own.
start_in_pane() {
  run_number=$((run_number + 1))
  rc_file="$work/rc.$run_number"
  tm send-keys -t covescope -l "$1; echo \$? > '$rc_file'"
  tm send-keys -t covescope Enter
}
wait_for_exit() {
  local waited=0
  while [ ! -s "$rc_file" ]; do
    sleep 0.1
    waited=$((waited + 1))
    if [ $waited -gt $((WAIT_SECONDS * 10)) ]; then
      echo "the run did not end within $WAIT_SECONDS s; the screen:"
      screen | tail -20
      exit 1
    fi
  done
  cat "$rc_file"
}
# Waits until the screen matches an extended regular expression.
wait_for_screen() {
  local waited=0
  until on_screen -Eq "$1"; do
    sleep 0.1
    waited=$((waited + 1))
    if [ $waited -gt $((WAIT_SECONDS * 10)) ]; then
      echo "the screen never showed /$1/; it shows:"
      screen | tail -20
      exit 1
    fi
  done
}
expect_exit() {  # expect_exit ACTUAL EXPECTED WHAT
  if [ "$1" = "$2" ]; then pass "$3: exit code $2"; else fail "$3: exit code $1, not $2"; fi
}
expect_line() {  # the screen holds this exact line
  if on_screen -Fxq -- "$1"; then pass "line \"$1\""; else fail "no line \"$1\""; fi
}
expect_terminal_restored() {
  clear_screen
  start_in_pane "stty -a > '$work/stty.txt'"
  wait_for_exit >/dev/null
  if grep -Eq '(^| )echo( |$)' "$work/stty.txt" && grep -Eq '(^| )icanon( |$)' "$work/stty.txt"; then
    pass "$1: echo and icanon on"
  else
    fail "$1: terminal left changed: $(tr '\n' ' ' < "$work/stty.txt")"
  fi
  if [ "$(tm display -p -t covescope '#{cursor_flag}')" = 1 ]; then
    pass "$1: cursor shown"
  else
    fail "$1: cursor left hidden"
  fi
}
# The value the prospecting line shows last.
prospecting_counter() {
  screen | sed -n 's/^Prospecting potential bubbles with entrance : *\([0-9]*\)$/\1/p' | tail -1
}

# --- 1. Phase lines with in-place counters ----------------------------------
mkdir -p "$work/small"
{
  # Sectors 1..100 in a ring: the counter shows 50, then 100; the last line,
  # for sector 10, leaves "  10", with no digit of " 100" left over.
  for s in $(seq 1 100); do echo "$s $((s % 100 + 1)) $(((s + 98) % 100 + 1))"; done
  echo "10 11"
} > "$work/small/sectors.txt"
printf 'FM > 3\nTO > 7\n3 > 4 > 7\n' > "$work/small/plots.txt"
printf '  5 - 1 1%% - 2 2%% - 3 3%%\n' > "$work/small/ports.txt"

for program in "$covescan32" "$covescan"; do
  name="$(basename "$program")"
  clear_screen
  rm -f "$work/small/db.bin"
  start_in_pane "cd '$work/small' && '$program' /update /binfile:db.bin /sectfile:sectors.txt \
/plotfile:plots.txt /portfile:ports.txt /zap:9 /cimoutfile:cim.txt"
  rc="$(wait_for_exit)"
  expect_exit "$rc" 0 "$name: update run"
  expect_line "Reading zero-turn plot data for path:    3 ->    7"
  expect_line "Reading warp data for sector:   10"
  expect_line "Zapping port for sector:    9"
  expect_line "Reading port data for sector:    5"
  expect_line "Sorting outgoing warps for sector: 1000"
  expect_line "Writing binary data for sector: 1000"
  expect_line "Writing CIM-style output for sector: 1000"

  clear_screen
  start_in_pane "'$program' /binfile:db.bin"
  rc="$(wait_for_exit)"
  expect_exit "$rc" 0 "$name: search run"
  expect_line "Reading binary data for sector: 1000"
  expect_line "Setting one-way warp status for sector: 1000"
  expect_line "Prospecting potential bubbles with entrance : 1000"
  if on_screen -Eq '^Number of bubbles found: [0-9]+$'; then
    pass "$name: bubble count shown"
  else
    fail "$name: no bubble count"
  fi
  expect_terminal_restored "$name: normal end"
done

# --- 2. The space bar ends prospecting early --------------------------------
mkdir -p "$work/large"
"$covegen" --seed 5 --size 65535 --out "$work/large" >/dev/null
clear_screen
start_in_pane "cd '$work/large' && '$covescan32' ${LONG_SEARCH[*]}"
wait_for_screen '^Prospecting potential bubbles with entrance : +[0-9]+$'
if [ "$(tm display -p -t covescope '#{cursor_flag}')" = 0 ]; then
  pass "cursor hidden while the search runs"
else
  fail "cursor shown while the search runs"
fi
sleep 1
tm send-keys -t covescope Space
rc="$(wait_for_exit)"
expect_exit "$rc" 0 "space"
shown="$(prospecting_counter)"
if [ -n "$shown" ] && [ "$shown" -lt 65535 ]; then
  pass "space: prospecting ended at entrance $shown of 65535"
else
  fail "space: prospecting counter shows '${shown}', not an early end"
fi
if on_screen -Eq '^Number of bubbles found: [0-9]+$'; then
  pass "space: $(on_screen -E '^Number of bubbles found: ')"
else
  fail "space: no bubble count after the early end"
fi
expect_terminal_restored "space"

# --- 3. Ctrl-C --------------------------------------------------------------
for program in "$covescan32" "$covescan"; do
  name="$(basename "$program")"
  clear_screen
  : > "$work/raw.log"
  start_in_pane "cd '$work/large' && '$program' ${LONG_SEARCH[*]}"
  wait_for_screen '^Prospecting potential bubbles with entrance : +[0-9]+$'
  tm send-keys -t covescope C-c
  rc="$(wait_for_exit)"
  expect_exit "$rc" 1 "$name: Ctrl-C"
  # "Aborting." on a line of its own after an empty line.
  if [ "$(on_screen -B1 -Fx "Aborting." | head -1)" = "" ] && on_screen -Fxq "Aborting."; then
    pass "$name: \"Aborting.\" after an empty line"
  else
    fail "$name: no \"Aborting.\" line after an empty line"
  fi
  # The raw output: the cursor hidden at the start, shown after "Aborting.".
  # Line ends on the terminal are CR LF; both are dropped before the search.
  raw="$(tr -d '\r\n' < "$work/raw.log")"
  if grep -aFq $'\e[?25l' <<< "$raw" && grep -aFq $'Aborting.\e[?25h' <<< "$raw"; then
    pass "$name: ESC[?25l at the start, ESC[?25h after \"Aborting.\""
  else
    fail "$name: cursor sequences missing after \"Aborting.\": $(grep -ao 'Aborting.*' <<< "$raw" | od -c | head -2)"
  fi
  expect_terminal_restored "$name: Ctrl-C"
done

if [ $failures -gt 0 ]; then
  echo "terminal_test: $failures check(s) failed"
  exit 1
fi
echo "terminal_test: all checks passed"
