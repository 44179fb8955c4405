#!/bin/bash
# The collector's triage and pages, side by side in one run:
#  1. the analysis of a default dump (50 threads) with local symbols, against Breakpad's
#     minidump_stackwalk with the same binaries' symbols;
#  2. posts per second without and with a backlog of 100 such dumps to analyse (each analysed in
#     a low-priority process of its own), the load average next to each figure;
#  3. the groups page (unfiltered and filtered) over 100,000 stored reports.
#
#   bench/collector_bench.sh <build folder> [runs=5]
#
# Needs the targets nvsenderror-collector, minidump_bench_target and nvse_dump_crash_tools.
set -euo pipefail
build=${1:?usage: collector_bench.sh <build folder> [runs]}
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
collector=$build/collector/nvsenderror-collector
target=$build/bench/minidump_bench_target
tools=$build/tests/platform/dump/crash-tools/node_modules/minidump/bin/linux-x64
load="python3 $here/collector_load.py"
for program in "$collector" "$target" "$tools/minidump_stackwalk"; do
    [ -x "$program" ] || { echo "missing $program: build its target first" >&2; exit 1; }
done

work=$(mktemp -d)
collector_pid=
coproc TARGET { "$target" 50 10; }
cleanup() {
    [ -n "$collector_pid" ] && kill "$collector_pid" 2>/dev/null && wait "$collector_pid" 2>/dev/null
    echo quit >&"${TARGET[1]}" 2>/dev/null || true
    wait "$TARGET_PID" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
read -r _ <&"${TARGET[0]}"
echo "dump $work/default.dmp default" >&"${TARGET[1]}"
read -r _ <&"${TARGET[0]}"

# The same binaries' symbols for both: the program and every library it has loaded.
mkdir -p "$work/breakpad"
binaries=("$target" $(ldd "$target" | awk '/=>/ { print $3 } /^\s*\/lib/ { print $1 }' | sort -u))
for binary in "${binaries[@]}"; do
    real=$(readlink -f "$binary")
    "$collector" --symbols "$work/symbols" --add-symbols "$real" >/dev/null
    "$tools/dump_syms" "$real" > "$work/sym" 2>/dev/null || continue
    read -r _ _ _ id name < <(head -1 "$work/sym")
    mkdir -p "$work/breakpad/$name/$id" && mv "$work/sym" "$work/breakpad/$name/$id/$name.sym"
done
echo "default dump: $(stat -c %s "$work/default.dmp") bytes, 50 threads, ${#binaries[@]} binaries with symbols"

milliseconds() {  # command...
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) / 1e6 }'
}
printf '%-44s' "analysis, collector (ms per run)"
for _ in $(seq "$runs"); do printf ' %8s' "$(milliseconds "$collector" --symbols "$work/symbols" --analyze-dump "$work/default.dmp")"; done; echo
printf '%-44s' "analysis, minidump_stackwalk (ms per run)"
for _ in $(seq "$runs"); do printf ' %8s' "$(milliseconds "$tools/minidump_stackwalk" "$work/default.dmp" "$work/breakpad")"; done; echo
named=$("$collector" --symbols "$work/symbols" --analyze-dump "$work/default.dmp" | awk -F'\t' '$1 == "frame" { n++; if ($5 != "") f++ } END { print f "/" n }')
echo "frames named by the collector: $named"

start_collector() {  # extra arguments...
    "$collector" --port 0 --data "$work/data" --symbols "$work/symbols" "$@" > "$work/out" 2>/dev/null &
    collector_pid=$!
    for _ in $(seq 100); do [ -s "$work/out" ] && break; sleep 0.1; done
    url=$(sed -n 's/^listening on //p' "$work/out")
    origin=${url%/j/crashbin}
}
stop_collector() {
    kill "$collector_pid"; wait "$collector_pid" 2>/dev/null || true; collector_pid=
}

loadavg() { echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"; }
queued() { $load queued "$work/data/reports.sqlite3"; }
start_collector
echo "posts per second, no backlog:              $($load posts "$url" 5) ($(loadavg))"
$load backlog "$url" "$work/default.dmp" 100
before=$(queued)
echo "dumps queued for analysis:                 $before"
echo "posts per second, with that backlog:       $($load posts "$url" 5) ($(loadavg))"
echo "dumps analysed meanwhile:                  $((before - $(queued)))"
for _ in $(seq 600); do [ "$(queued)" = 0 ] && break; sleep 0.5; done
echo "posts per second, backlog drained:         $($load posts "$url" 5) ($(loadavg))"
stop_collector

rm -rf "$work/data"
start_collector && stop_collector  # creates the schema
$load fill "$work/data/reports.sqlite3" 100000 1000
echo "bench-password" > "$work/password"
start_collector --ui-password-file "$work/password"
read -r ms bytes < <($load page "$origin" "/ui/" bench-password 20)
echo "groups page over 100,000 reports (median of 20): $ms ms ($bytes bytes)"
read -r ms bytes < <($load page "$origin" "/ui/?product=Product1&version=1.2" bench-password 20)
echo "same, filtered by product and version:         $ms ms ($bytes bytes)"
read -r ms bytes < <($load page "$origin" "/ui/groups/7" bench-password 20)
echo "one group's page (100 reports):                $ms ms ($bytes bytes)"
