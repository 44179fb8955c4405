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

# The reporting library holds no settings code of its own: it calls the settings library's
# functions, so that a process has one manager.
if [[ $# -ge 3 ]]; then
  main_library=$3
  symbols=$(nm -C "$main_library" 2>/dev/null || true)
  imports=$(nm -D --undefined-only "$main_library")
  if grep -q 'PersistentKeyValueMapManager' <<<"$symbols"; then
    echo "$main_library holds a manager of its own"
    exit 1
  fi
  if ! grep -q ' _UtilGetPrivateProfileString@' <<<"$imports"; then
    echo "$main_library does not read its settings through the settings library"
    exit 1
  fi
  echo "$(basename "$main_library") reads its settings through the settings library"
fi
