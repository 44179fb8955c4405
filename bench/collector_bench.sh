#!/bin/bash
# The collector's triage and pages, side by side in one run:
#  1. the analysis of a default dump (50 threads) with local symbols, against Breakpad's
#     minidump_stackwalk with the same binaries' symbols;
#  2. posts per second without and with a backlog of 100 such dumps to analyse (each analysed in
#     a low-priority process of its own): two collectors, one of them with the backlog, posted
#     to in turns, the load average next to the figures;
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
idle_pid=
starts=0
coproc TARGET { "$target" 50 10; }
cleanup() {
    for pid in $collector_pid $idle_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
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

start_collector() {  # data folder, extra arguments...
    local data=$1 out err
    shift
    starts=$((starts + 1)) out=$work/out$starts err=$work/err$starts  # one pair per collector
    "$collector" --port 0 --data "$data" --symbols "$work/symbols" "$@" > "$out" 2>"$err" &
    collector_pid=$!
    for _ in $(seq 600); do grep -q '^listening on ' "$out" && break; sleep 0.1; done
    url=$(sed -n 's/^listening on //p' "$out")
    if [ -z "$url" ]; then
        kill -0 "$collector_pid" 2>/dev/null && state=running || { wait "$collector_pid"; state="ended with status $?"; }
        echo "the collector did not start ($state):" >&2; cat "$out" >&2; grep -v ' -> ' "$err" >&2; exit 1
    fi
    origin=${url%/j/crashbin}
}
stop_collector() {
    kill "$collector_pid"; wait "$collector_pid" 2>/dev/null || true; collector_pid=
}
loadavg() { echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"; }
queued() { $load queued "$work/$1/reports.sqlite3"; }

# Collector B gets 100 dumps and, stopped, has them all queued for analysis again; collector A
# has none. Both then run at once and take posts in turns of a quarter second for 20 s, so that both
# figures come from the same moments of this (shared) machine.
start_collector "$work/backlog"
$load backlog "$url" "$work/default.dmp" 100
stop_collector
"$collector" --data "$work/backlog" --reanalyze --all >/dev/null
start_collector "$work/idle"
idle_pid=$collector_pid idle_url=$url
start_collector "$work/backlog"
echo "dumps queued for analysis in B:            $(queued backlog)"
read -r idle busy < <($load alternate "$idle_url" "$url" 20 0.25)
echo "posts per second, A without a backlog:     $idle ($(loadavg))"
echo "posts per second, B with its backlog:      $busy"
echo "dumps still queued in B after it:          $(queued backlog)"
stop_collector
kill "$idle_pid"; wait "$idle_pid" 2>/dev/null || true; idle_pid=

start_collector "$work/data" && stop_collector  # creates the schema
$load fill "$work/data/reports.sqlite3" 100000 1000
echo "bench-password" > "$work/password"
start_collector "$work/data" --ui-password-file "$work/password"
read -r ms bytes < <($load page "$origin" "/ui/" bench-password 20)
echo "groups page over 100,000 reports (median of 20): $ms ms ($bytes bytes)"
read -r ms bytes < <($load page "$origin" "/ui/?product=Product1&version=1.2" bench-password 20)
echo "same, filtered by product and version:         $ms ms ($bytes bytes)"
read -r ms bytes < <($load page "$origin" "/ui/groups/7" bench-password 20)
echo "one group's page (100 reports):                $ms ms ($bytes bytes)"
