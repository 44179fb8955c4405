#!/usr/bin/env bash
# Fails when a plain function of the public header has no comment right above its declaration:
# a host learns from the header what each function does and what its result means.
set -euo pipefail
header=$1
awk '/^NVSE_API / {
       if (previous !~ /^\/\//) {
         print FILENAME ":" NR ": no comment above: " $0
         missing = 1
       }
     }
     { previous = $0 }
     END { exit missing }' "$header"
echo "every plain function of $(basename "$header") has its comment"
