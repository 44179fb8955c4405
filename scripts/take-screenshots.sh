#!/usr/bin/env bash
# Retakes the dialog pictures of the README as a desktop shows them: each dialog on a private X
# server (Xvfb) with a window manager (openbox: `scripts/install-packages.sh --screenshots`), so
# that title bars and frames are in the pictures, at the desktop's default font size and at
# 12 points. Not part of the tests.
#
# Usage: scripts/take-screenshots.sh <build folder> [output folder, default docs/screenshots]
set -euo pipefail
build=${1:?usage: take-screenshots.sh <build folder> [output folder]}
out=${2:-docs/screenshots}
tool="$build/tests/dialogs/nvse_dialog_screenshots"
[[ -x "$tool" ]] || cmake --build "$build" --target nvse_dialog_screenshots -j2
command -v openbox >/dev/null || { echo "openbox is missing (install-packages.sh --screenshots)"; exit 1; }

display=""
for n in $(seq 90 120); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
done
[[ -n "$display" ]] || { echo "no free display number"; exit 1; }

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=""
cleanup() {
  [[ -n "$wm" ]] && kill "$wm" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.05; done
DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1

export DISPLAY=$display QT_QPA_PLATFORM=xcb
"$tool" "$out"
"$tool" --points 12 "$out/12pt"
rm -rf "$out/sample-files" "$out/12pt/sample-files"
