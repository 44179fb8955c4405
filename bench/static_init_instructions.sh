#!/usr/bin/env bash
# Counts, with callgrind, the instructions of the library's own static initialisers during its
# load (repeatable whatever else the machine does), and converts them to a time at a
# conservative 1 instruction per nanosecond.
# Usage: bench/static_init_instructions.sh <build folder>
set -euo pipefail
build=${1:-build/tests}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" "$build/bench/library_load_bench" >/dev/null 2>&1
total=$(callgrind_annotate --inclusive=yes --tree=calling "$out" 2>/dev/null |
  grep -E '>.*/src/.*_GLOBAL__sub_I_' | awk '{gsub(",", "", $1); sum += $1} END {print sum + 0}')
printf 'static initialisation of libNVSendError20.so: %d instructions (about %.1f us at 1 instruction/ns)\n' \
  "$total" "$(echo "$total / 1000" | bc -l)"
