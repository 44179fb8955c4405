#!/usr/bin/env bash
# Installs the build into a prefix of its own, builds a small host against the installed package
# alone and runs it. Usage: check_installed_package.sh pkg-config|find-package <build folder>
#   <library folder inside the prefix> <C++ compiler> [report|settings]
# pkg-config: the host is linked with `pkg-config --cflags --libs <package>` and a run path to
# the prefix's library folder, nothing else. find-package: the host is built by CMake with
# find_package(NVSendError20), pointed at the installed package's folder only.
# report (the default): a host of the error reporting library (package nvsenderror20), which
# must load every library of ours from the prefix. settings: a host of the settings library
# alone (package orvaneutilities, target NVSendError20::OrvaneUtilities), which must load that
# library from the prefix and no other of ours.
set -euo pipefail
mode=$1
build=$2
libdir=$3
cxx=$4
kind=${5:-report}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

case $kind in
  report)
    package=nvsenderror20
    sources=$here/installed_host
    expected="Error Installed Host 1"
    ours=(libNVSendError20.so.2 libWebLink.so.1 libOrvaneUtilities.so.1)
    not_ours=()
    ;;
  settings)
    package=orvaneutilities
    sources=$here/installed_settings_host
    expected="Settings Host 7"
    ours=(libOrvaneUtilities.so.1)
    not_ours=(libNVSendError20.so.2 libWebLink.so.1)
    ;;
  *)
    echo "FAIL: unknown host kind $kind" >&2
    exit 1
    ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/nvse-installed-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
unset LD_LIBRARY_PATH

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.txt"

case $mode in
  pkg-config)
    flags=$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs "$package")
    echo "pkg-config: $flags"
    # shellcheck disable=SC2086 # the flags are words
    "$cxx" -std=c++20 -Wall -Wextra -Werror "$sources/host.cpp" $flags \
      "-Wl,-rpath,$prefix/$libdir" -o "$work/host" || fail "the host does not link"
    host=$work/host
    ;;
  find-package)
    cmake -S "$sources" -B "$work/host-build" -DCMAKE_CXX_COMPILER="$cxx" \
      -DNVSendError20_DIR="$prefix/$libdir/cmake/NVSendError20" >"$work/configure.txt" 2>&1 \
      || { cat "$work/configure.txt"; fail "the host's project does not configure"; }
    cmake --build "$work/host-build" >"$work/build.txt" 2>&1 \
      || { cat "$work/build.txt"; fail "the host does not build"; }
    host=$work/host-build/host
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac

output=$("$host" "$work/host.ini") || fail "the host does not start or fails"
echo "host: $output"
[[ $output == "$expected" ]] || fail "unexpected output from the host"

# The libraries of ours that the host needs come from the prefix; no other of ours is loaded.
loaded=$(ldd "$host")
for library in "${ours[@]}"; do
  line=$(grep -F "$library =>" <<<"$loaded") || fail "$library is not loaded"
  [[ $line == *"=> $prefix/"* ]] || fail "$library is not the installed one: $line"
done
for library in "${not_ours[@]}"; do
  if grep -qF "$library =>" <<<"$loaded"; then
    fail "$library is loaded by a host that does not use it"
  fi
done

# The programs in libexec find the libraries too.
for program in "$prefix"/libexec/*; do
  if ldd "$program" | grep -q "not found"; then
    ldd "$program" >&2
    fail "$(basename "$program") misses a library"
  fi
done
echo "installed package: the $kind host links ($mode), starts and loads the prefix's libraries"
