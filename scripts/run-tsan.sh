#!/usr/bin/env bash
# Builds the concurrent-send test with ThreadSanitizer and runs it: four threads of one host
# sending at once, through both network clients, to the real collector. Any report of the
# sanitizer fails the run.
#
#   bash scripts/run-tsan.sh [BUILD_FOLDER]     (default: build-tsan beside the sources)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNVSE_TSAN=ON \
  -DNVSE_BUILD_DIALOGS=OFF -DNVSE_BUILD_BENCHMARKS=OFF "${launcher[@]}"
cmake --build "$build" --target nvse_concurrent_send_tests -j"${JOBS:-2}"
ctest --test-dir "$build" -R FourThreadsUnderThreadSanitizer --output-on-failure
