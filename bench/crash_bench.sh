#!/usr/bin/env bash
# The crash hook's figures: install and idle cost (Google Benchmark), and from a real crash of a
# host with 50 threads and 500 MiB of heap the time to the dump on disk and to the process's
# end, with a report (the collector on 127.0.0.1, no display) and with a callback that refuses
# it.
# Usage: bench/crash_bench.sh <build folder> [runs]
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
runs=${2:-5}
work=$(mktemp -d)
collector_pid=
cleanup() {
  [[ -n "$collector_pid" ]] && kill "$collector_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== install and idle cost =="
"$(dirname "$0")/first_install.sh" "$build/reporter/nvsenderror-reporter" \
  "$build/bench/crash_hook_bench" 40
NVSE_REPORTER_PROGRAM="$build/reporter/nvsenderror-reporter" "$build/bench/crash_hook_bench" \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null

"$build/collector/nvsenderror-collector" --port 0 --data "$work/data" >"$work/collector.txt" 2>&1 &
collector_pid=$!
for _ in $(seq 50); do
  grep -q "listening on" "$work/collector.txt" && break
  sleep 0.1
done
url=$(grep -o 'http://[^ ]*' "$work/collector.txt" | head -n1)
mkdir -p "$work/host"
cp "$build/bench/crash_bench_target" "$work/host/target"
printf '[CONFIG]\nSend2Url=%s\nDtdUrl=x\nNonInteractiveSend=1\n' "$url" >"$work/host/SendError.ini"
export NVSE_REPORTER_PROGRAM="$build/reporter/nvsenderror-reporter"
export XDG_STATE_HOME="$work/state"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

echo
echo "== a crash with a report =="
"$build/bench/crash_timing" --target "$work/host/target" --folder "$work" --runs "$runs" \
  --mode report 2>/dev/null
echo
reports=0
while "$build/collector/nvsenderror-collector" --data "$work/data" --dump $((reports + 1)) \
  >/dev/null 2>&1; do
  reports=$((reports + 1))
done
echo "reports stored at the collector: $reports"
echo
echo "== a crash with a report, full-memory dump (MinidumpType=2) =="
printf 'MinidumpType=2\n' >>"$work/host/SendError.ini"
"$build/bench/crash_timing" --target "$work/host/target" --folder "$work" --runs 3 \
  --mode report 2>/dev/null
echo
echo "== a crash whose callback refuses the report =="
"$build/bench/crash_timing" --target "$work/host/target" --folder "$work" --runs "$runs" \
  --mode zero 2>/dev/null
