#!/usr/bin/env bash
# The first InstallUEHandler of a fresh process, over many processes: median, quartiles, least,
# and the page faults it takes. With two benchmark programs (say, of two commits) they run in
# turn, so that both see the same machine load.
# Usage: bench/first_install.sh <reporter program> <crash_hook_bench> [<other crash_hook_bench>] [runs]
set -euo pipefail
reporter=${1:?reporter program}
shift
programs=()
while [[ $# -gt 0 && ! "$1" =~ ^[0-9]+$ ]]; do
  programs+=("$1")
  shift
done
runs=${1:-60}
[[ ${#programs[@]} -gt 0 ]] || { echo "no crash_hook_bench given" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for _ in $(seq "$runs"); do
  for index in "${!programs[@]}"; do
    NVSE_REPORTER_PROGRAM="$reporter" "${programs[$index]}" --benchmark_filter=none 2>/dev/null |
      sed -n 's/^first InstallUEHandler of the process: \([0-9.]*\) us, \([0-9]*\) page faults$/\1 \2/p' \
        >>"$work/$index"
  done
done

for index in "${!programs[@]}"; do
  sort -n "$work/$index" | awk -v name="${programs[$index]}" '
    { us[NR] = $1; faults += $2 }
    END {
      if (NR == 0) { print name ": no figures"; exit 1 }
      printf "%s: %d processes, median %.1f us (p25 %.1f, p75 %.1f, least %.1f), %.1f page faults\n",
        name, NR, us[int((NR + 1) / 2)], us[int((NR + 3) / 4)], us[int((3 * NR + 3) / 4)], us[1],
        faults / NR
    }'
done
