#!/usr/bin/env bash
# Builds the library and runs the whole test suite, then runs it again under AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

"$root/scripts/install-packages.sh"

run_suite() {
  local build_dir=$1
  shift
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  cmake --build "$build_dir" -j"$jobs"
  ctest --test-dir "$build_dir" --output-on-failure -j"$jobs" --timeout 600
}

echo "== test suite =="
run_suite "$root/build/tests"

echo "== test suite under AddressSanitizer + UndefinedBehaviorSanitizer =="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# -O1 with line tables: the level the sanitizers are meant for, and a third of the build time.
run_suite "$root/build/tests-sanitized" -DNVSE_SANITIZE=ON -DNVSE_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
