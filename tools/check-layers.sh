#!/usr/bin/env bash
# The folders under src/ form layers: each may include its own headers and
# those of the layers below it, never one above, so no two folders include
# each other. The command line and its settings belong to the driver alone.
#   base      console, fatal reports, platform, threads, files replaced whole
#   universe  sectors, warps, ports and every file that fills or stores them
#   search    bubbles, the search and trimming
#   report    distances and the bubble report
#   lists     dead ends, tunnels, one-way warps and port pairs
#   web       the web page and the JSON file
#   driver    the command line, the run, the entry
# Usage: tools/check-layers.sh [src folder]; exit 1 on any include against
# the order.
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
layers=(base universe search report lists web driver)
status=0
for ((i = 0; i < ${#layers[@]}; i++)); do
  folder="${layers[$i]}"
  [ -d "$src/$folder" ] || continue
  allowed=("${layers[@]:0:$((i + 1))}")
  while IFS=: read -r file line include; do
    target="${include#*\"}"
    target="${target%%/*}"
    ok=0
    for a in "${allowed[@]}"; do
      [ "$target" = "$a" ] && ok=1
    done
    if [ "$ok" = 0 ]; then
      echo "check-layers: $file:$line includes $target/, a layer above $folder/" >&2
      status=1
    fi
  done < <(grep -Hn '^#include "[a-z_]*/' "$src/$folder"/*.h "$src/$folder"/*.cpp 2>/dev/null || true)
done
if grep -l 'driver/settings.h' -r "$src" | grep -v "^$src/driver/" >&2; then
  echo "check-layers: the files above include driver/settings.h outside src/driver" >&2
  status=1
fi
[ "$status" = 0 ] && echo "check-layers: every include follows the layers"
exit "$status"
