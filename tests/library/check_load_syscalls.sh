#!/usr/bin/env bash
# Traces the load of the library: between the probe's markers, only the loader's own opening of
# shared objects may happen, and no thread may be started.
set -euo pipefail
probe=$1
library=$2
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT

strace -f -e trace=openat,open,clone,clone3,fork,vfork,write -o "$trace" "$probe" "$library" >/dev/null 2>&1
window=$(sed -n '/nvse-load-begin/,/nvse-load-end/p' "$trace")
if [[ -z "$window" ]]; then
  echo "no trace of the load"; exit 1
fi
# strace -f lines start with the pid and the call's name; a path may contain "clone" too.
threads=$(printf '%s\n' "$window" | grep -E '^[0-9]+ +(clone3?|v?fork)\(' || true)
files=$(printf '%s\n' "$window" | grep -E 'open(at)?\(' \
  | grep -Ev '\.so(\.[0-9]+)*", |ld\.so\.cache"|/proc/self/(task|fd)"' || true)
if [[ -n "$threads$files" ]]; then
  echo "loading the library did more than map shared objects:"
  printf '%s\n' "$threads" "$files"
  exit 1
fi
echo "load: $(printf '%s\n' "$window" | grep -c 'open') opens, all of shared objects; no thread"
