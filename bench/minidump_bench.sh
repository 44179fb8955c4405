#!/bin/bash
# Dump writer speed and size, side by side with gcore on the same process in one run.
#
#   bench/minidump_bench.sh <build folder> [threads=50] [heap MiB=500] [runs=3]
#
# The process (bench/minidump_bench_target) has <threads> threads waiting in nested calls and
# <heap MiB> of touched heap. The default dump is written <runs> times by the process itself
# and, taking turns, by another process from outside (as a crash reporter writes it; "call"
# is the writer's own time, "exec" adds starting the writing program); then a full-memory
# dump (both ways) and a gcore (package gdb) core file of the same process take turns <runs>
# times.
# Files go to a temporary folder and are removed at once.
set -euo pipefail
build=${1:?usage: minidump_bench.sh <build folder> [threads] [heap MiB] [runs]}
threads=${2:-50}
heap=${3:-500}
runs=${4:-3}
program=$build/bench/minidump_bench_target
[ -x "$program" ] || { echo "build the target minidump_bench_target first" >&2; exit 1; }
command -v gcore >/dev/null || { echo "gcore not found (Debian package gdb)" >&2; exit 1; }

work=$(mktemp -d)
coproc TARGET { "$program" "$threads" "$heap"; }
cleanup() {
    echo quit >&"${TARGET[1]}" 2>/dev/null || true
    wait "$TARGET_PID" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
read -r ready <&"${TARGET[0]}"
pid=${ready#ready pid=}
echo "process $pid: $threads threads, $heap MiB heap"
printf '%-26s %10s %14s %12s\n' "what" "ms" "bytes" "MB/s"

report() {  # name ms bytes
    local rate
    rate=$(awk -v b="$3" -v ms="$2" 'BEGIN { if (ms > 0) printf "%.0f", b / 1e6 / (ms / 1e3); else print "-" }')
    printf '%-26s %10.1f %14d %12s\n' "$1" "$2" "$3" "$rate"
}

dump() {  # name type
    echo "dump $work/$2.dmp $2" >&"${TARGET[1]}"
    read -r answer <&"${TARGET[0]}"
    local ms=${answer#*ms=}; ms=${ms%% *}
    local bytes=${answer##*bytes=}
    report "$1" "$ms" "$bytes"
    rm -f "$work/$2.dmp"
}

outside() {  # name type
    local start end answer
    start=$(date +%s%N)
    answer=$("$program" --dump-process "$pid" "$work/outside.dmp" "$2")
    end=$(date +%s%N)
    local ms=${answer#*ms=}; ms=${ms%% *}
    local bytes=${answer##*bytes=}
    report "$1 call" "$ms" "$bytes"
    report "$1 exec" "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) / 1e6 }')" \
        "$bytes"
    rm -f "$work/outside.dmp"
}

core() {  # name
    local start end
    start=$(date +%s%N)
    gcore -o "$work/core" "$pid" >/dev/null 2>&1
    end=$(date +%s%N)
    report "$1" "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) / 1e6 }')" \
        "$(stat -c %s "$work/core.$pid")"
    rm -f "$work/core.$pid"
}

# The ways take turns, so that none gets the quieter moments.
for run in $(seq "$runs"); do
    dump "minidump default #$run" 0
    outside "outside default #$run" 0
done
for run in $(seq "$runs"); do
    dump "minidump full memory #$run" 2
    outside "outside full #$run" 2
    core "gcore #$run"
done
