#!/bin/sh
# Installs the crash tools the dump tests use: Breakpad's dump_syms and minidump_stackwalk,
# prebuilt for linux-x64, from the npm package "minidump" pinned by package-lock.json (npm ci
# checks the package's integrity hash; its install scripts are not run).
#
#   fetch_tools.sh <folder with package.json and package-lock.json> <destination folder>
#
# A failure is only a warning here: the tests that need the tools then fail with a message.
set -u
source_dir=$1
destination=$2
mkdir -p "$destination"
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$destination/"
cd "$destination" || exit 0
if ! command -v npm >/dev/null 2>&1; then
    echo "warning: npm not found; the crash-tool dump tests will fail" >&2
    exit 0
fi
if npm ci --ignore-scripts --no-audit --no-fund >npm.log 2>&1; then
    touch stamp
else
    echo "warning: npm ci failed (see $destination/npm.log); the crash-tool dump tests will fail" >&2
fi
exit 0
