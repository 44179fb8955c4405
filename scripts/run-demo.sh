#!/usr/bin/env bash
# Builds and installs the library, builds the example host against the installed package only,
# runs it, and shows what it produced.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work="$root/build/demo"
prefix="$work/prefix"
jobs=$(nproc)

"$root/scripts/install-packages.sh"

cmake -S "$root" -B "$work/library" -DCMAKE_BUILD_TYPE=Release -DNVSE_BUILD_TESTS=OFF \
  -DNVSE_BUILD_BENCHMARKS=OFF -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build "$work/library" -j"$jobs"
cmake --install "$work/library" >/dev/null

cmake -S "$root/examples/host" -B "$work/host" -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$work/host" -j"$jobs"

# The reference collection server, on a free port of this machine, for the demo's reports.
rm -rf "$work/collector"
mkdir -p "$work/collector"
"$prefix/bin/nvsenderror-collector" --port 0 --data "$work/collector" \
  --details "Thank you: the demo report arrived. See http://127.0.0.1/ for nothing in particular." \
  >"$work/collector/out.txt" 2>&1 &
collector_pid=$!
trap 'kill "$collector_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q "listening on" "$work/collector/out.txt" && break
  sleep 0.1
done
url=$(grep -o 'http://[^ ]*' "$work/collector/out.txt" | head -n1)
echo "collector: $url"

# The host's settings file lies beside its executable.
cat >"$work/host/SendError.ini" <<INI
[CONFIG]
Send2Url=$url
DtdUrl=${url%/j/crashbin}/dtds/nvncrashbin.dtd
InetSession=1
ShowErrorCodeRepID=3
INI

# Keep the demo's folders apart from the user's own.
export XDG_RUNTIME_DIR="$work/runtime"
export XDG_STATE_HOME="$work/state"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
rm -rf "$XDG_STATE_HOME"

# The host finds the library through its run path, and the library its siblings beside it.
echo "== running the example host =="
"$work/host/host" || true

echo
echo "== exchange log =="
find "$XDG_STATE_HOME" -name SendError.log -print -exec cat {} \; 2>/dev/null | tr -d '\r' || true

echo
echo "== running the example host with --crash =="
# Without a display the crash report goes out when the settings say so.
printf 'NonInteractiveSend=1\n' >>"$work/host/SendError.ini"
status=0
"$work/host/host" --crash || status=$?
echo "host: ended with status $status (139: SIGSEGV, no core)"

echo
echo "== what the collector stored =="
"$prefix/bin/nvsenderror-collector" --data "$work/collector" --dump 1 || true
echo
echo "== the crash report =="
"$prefix/bin/nvsenderror-collector" --data "$work/collector" --dump 2 || true
if [[ -f "$work/collector/payloads/2.zip" ]] && command -v unzip >/dev/null; then
  echo "== its payload: Report.xml =="
  unzip -p "$work/collector/payloads/2.zip" Report.xml | head -c 1200
  echo
fi
ls -l "$work/collector/payloads" 2>/dev/null || true
