#!/usr/bin/env bash
# Median first-load time of the library over 21 fresh processes.
# Usage: bench/library_load.sh <build folder>
set -euo pipefail
build=${1:-build/tests}
for _ in $(seq 21); do "$build/bench/library_load_bench"; done | sort -n | sed -n '11p' |
  xargs printf 'first load of libNVSendError20.so (dependencies already mapped): median %s us\n'
