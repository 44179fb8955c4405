#!/bin/bash
# The payload archive next to Info-ZIP's zip -9 on the same files, in one run: time, archive
# size and peak memory (maximum resident set size from /usr/bin/time).
#
#   bench/archive_vs_zip.sh <build folder> [runs=3] [MiB of each kind: text binary compressed]
#
# The file set (about 200 MiB by default) is made in a temporary folder: a log-like text file,
# random bytes, and gzip data (already compressed). A second, small set of the same kinds
# (1/20 of the size) shows that our peak memory does not grow with the files. Entries carry
# base names only on both sides (zip -j) and zip writes no extra fields (zip -X).
set -euo pipefail
build=${1:?usage: archive_vs_zip.sh <build folder> [runs] [text MiB] [binary MiB] [compressed MiB]}
runs=${2:-3}
text_mib=${3:-70}
binary_mib=${4:-70}
compressed_mib=${5:-60}
driver=$build/bench/payload_archive_driver
[ -x "$driver" ] || { echo "build the target payload_archive_driver first" >&2; exit 1; }
command -v zip >/dev/null || { echo "zip not found (Debian package zip)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_set <folder> <text MiB> <binary MiB> <compressed MiB>
make_set() {
    mkdir -p "$1"
    python3 - "$1/server.log" "$2" <<'PY'
import random, sys
path, mib = sys.argv[1], int(sys.argv[2])
levels = ["INFO", "DEBUG", "WARN", "ERROR"]
words = ("request handled cache miss retry timeout user session opened closed payload "
         "queue worker started stopped connection reset database commit rollback").split()
rng = random.Random(20240611)
with open(path, "w") as out:
    written, second = 0, 0
    while written < mib << 20:
        second += rng.randint(0, 3)
        line = "2024-06-11T%02d:%02d:%02d.%03d %-5s [worker-%d] %s id=%08x took %d ms\n" % (
            second // 3600 % 24, second // 60 % 60, second % 60, rng.randint(0, 999),
            rng.choice(levels), rng.randint(1, 16),
            " ".join(rng.choice(words) for _ in range(rng.randint(3, 9))),
            rng.getrandbits(32), rng.randint(0, 5000))
        out.write(line)
        written += len(line)
PY
    head -c "$(($3 << 20))" /dev/urandom > "$1/random.bin"
    # gzip output of base64 text: about as many bytes out as random bytes in.
    head -c "$(($4 << 20))" /dev/urandom | base64 | gzip -1 > "$1/compressed.gz"
}

echo "making the file sets in $work ..."
make_set "$work/large" "$text_mib" "$binary_mib" "$compressed_mib"
make_set "$work/small" "$((text_mib / 20))" "$((binary_mib / 20))" "$((compressed_mib / 20))"
for set in large small; do
    total=$(du -cb "$work/$set"/* | tail -1 | cut -f1)
    echo "$set set: $(ls "$work/$set" | tr '\n' ' ')= $total bytes"
done
echo

printf '%-10s %-6s %4s %10s %14s %12s\n' "tool" "set" "run" "seconds" "archive bytes" "peak KiB"
measure() {  # tool set run command...
    local tool=$1 set=$2 run=$3 archive=$4
    shift 4
    rm -f "$archive"
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null
    read -r seconds peak < "$work/time.txt"
    printf '%-10s %-6s %4s %10s %14d %12d\n' "$tool" "$set" "$run" "$seconds" \
        "$(stat -c %s "$archive")" "$peak"
    unzip -tqq "$archive" > /dev/null || { echo "$tool: archive does not test clean" >&2; exit 1; }
}
for set in large small; do
    files=("$work/$set"/server.log "$work/$set"/random.bin "$work/$set"/compressed.gz)
    for run in $(seq "$runs"); do
        measure ours "$set" "$run" "$work/ours.zip" "$driver" "$work/ours.zip" "${files[@]}"
        measure "zip -9" "$set" "$run" "$work/zip.zip" zip -9 -X -j -q "$work/zip.zip" "${files[@]}"
    done
done
