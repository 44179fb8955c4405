#!/usr/bin/env bash
# Fails when the settings library exports anything beyond the functions of its public header.
set -euo pipefail
library=$1
header=$2
expected=$(grep -oE 'ORVANE_UTILITIES_API [a-z0-9_]+ +[A-Za-z_]+\(' "$header" | sed -E 's/.* ([A-Za-z_]+)\($/\1/' | sort)
exported=$(nm -D --defined-only "$library" | awk '$2 != "A" {print $3}' | sed 's/@.*//' | sort)
if [[ "$exported" != "$expected" ]]; then
  echo "exported and declared functions differ:"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$exported") || true
  exit 1
fi
echo "exported surface: $(printf '%s\n' "$exported" | wc -l) functions, all in the header"
