#!/usr/bin/env bash
# Fails when the shipped library or dialogs program holds a test hook: hooks exist only in the
# objects the tests link (built with NVSE_TEST_HOOKS).
set -euo pipefail
status=0
for binary in "$@"; do
  hooks=$(nm -C "$binary" 2>/dev/null | grep -E 'ForTesting|InjectXmlFault|ClearXmlFaults|TransferProgressProbe|Autopilot' || true)
  if [[ -n "$hooks" ]]; then
    echo "$binary holds test hooks:"
    printf '%s\n' "$hooks"
    status=1
  fi
done
[[ $status -eq 0 ]] && echo "no test hooks in: $*"
exit "$status"
