#!/bin/bash
# Upload throughput of libWebLink next to the curl program, in one run, on loopback.
#
#   bench/upload_throughput.sh <build folder> [MiB=100] [runs=3]
#
# Makes a payload archive of <MiB> MiB of random data (stored, so its size stays), starts the
# collector on a free port with a data folder of its own, stores one report, and then posts the
# archive as that report's payload <runs> times with each client, taking turns:
#   curl --data-binary @archive      (the whole file in memory, like the library's caller)
#   weblink_upload (libWebLink)      (the whole file in memory, one request)
# The collector checks and stores every payload, the same work for both. Prints each run, the
# median throughput of each client, the ratio WebLink / curl (of the medians, and the median of
# the ratios of each pair of neighbouring runs; target: 0.9 or more) and the
# growth of the WebLink program's peak resident memory during its request (VmHWM).
set -euo pipefail
build=${1:?usage: upload_throughput.sh <build folder> [MiB] [runs]}
mib=${2:-100}
runs=${3:-3}
collector=$build/collector/nvsenderror-collector
uploader=$build/weblink/weblink_upload
for program in "$collector" "$uploader"; do
    [ -x "$program" ] || { echo "build $(basename "$program") first" >&2; exit 1; }
done
command -v zip >/dev/null || { echo "zip not found (Debian package zip)" >&2; exit 1; }
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

work=$(mktemp -d)
collector_pid=
cleanup() {
    [ -n "$collector_pid" ] && kill "$collector_pid" 2>/dev/null && wait "$collector_pid" || true
    rm -rf "$work"
}
trap cleanup EXIT

head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/payload.bin"
(cd "$work" && zip -q -0 payload.zip payload.bin && rm payload.bin)
archive=$work/payload.zip
size=$(stat -c %s "$archive")
mkdir "$work/responses"

"$collector" --port 0 --data "$work/data" --max-payload-bytes $((size + 1)) \
    > "$work/collector.out" 2> "$work/collector.log" &
collector_pid=$!
for _ in $(seq 100); do
    grep -q '^listening on ' "$work/collector.out" 2>/dev/null && break
    sleep 0.1
done
url=$(sed -n 's/^listening on //p' "$work/collector.out")
[ -n "$url" ] || { echo "the collector did not start" >&2; exit 1; }

type='application/x-orvane-data-report'
report='<?xml version="1.0"?><!DOCTYPE RPN SYSTEM "x"><RPN><NVNSFMsgsRq version="1"><CustomerReportAddRq trnUID="B"/></NVNSFMsgsRq></RPN>'
id=$(curl -sS -H "Content-type: $type" --data-binary "$report" "$url" |
     sed -n 's/.*<ReportID>\([0-9]*\)<\/ReportID>.*/\1/p')
[ -n "$id" ] || { echo "the collector refused the report" >&2; exit 1; }
target="$url?reportid=$id"

echo "payload: $size bytes, $runs runs per client, $target"
printf '%-8s %4s %10s %10s %14s\n' client run seconds MB/s hwm_growth_kb
curl_rates=()
weblink_rates=()
pair_ratios=()
growths=()
run_curl() {
    local line code seconds rate
    line=$(curl -sS -o /dev/null -H "Content-type: $type" -H 'Expect:' \
        --data-binary "@$archive" -w '%{http_code} %{time_total}' "$target")
    read -r code seconds <<< "$line"
    [ "$code" = 200 ] || { echo "curl: HTTP $code" >&2; exit 1; }
    rate=$(awk -v b="$size" -v s="$seconds" 'BEGIN { printf "%.1f", b / s / 1e6 }')
    curl_rates+=("$rate")
    printf '%-8s %4d %10.4f %10s %14s\n' curl "$1" "$seconds" "$rate" -
}
run_weblink() {
    local line seconds before after rate
    line=$("$uploader" "$target" "$archive" "$work/responses" "$type")
    seconds=$(sed 's/.*seconds=\([^ ]*\).*/\1/' <<< "$line")
    before=$(sed 's/.*hwm_before_kb=\([^ ]*\).*/\1/' <<< "$line")
    after=$(sed 's/.*hwm_after_kb=\([^ ]*\).*/\1/' <<< "$line")
    rate=$(awk -v b="$size" -v s="$seconds" 'BEGIN { printf "%.1f", b / s / 1e6 }')
    weblink_rates+=("$rate")
    growths+=("$((after - before))")
    printf '%-8s %4d %10.4f %10s %14d\n' weblink "$1" "$seconds" "$rate" "$((after - before))"
}
# The order alternates, so that neither client always follows the other's leftovers.
for run in $(seq "$runs"); do
    if ((run % 2)); then
        run_curl "$run"
        run_weblink "$run"
    else
        run_weblink "$run"
        run_curl "$run"
    fi
    pair_ratios+=("$(awk -v w="${weblink_rates[-1]}" -v c="${curl_rates[-1]}" \
        'BEGIN { printf "%.3f", w / c }')")
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
curl_median=$(median "${curl_rates[@]}")
weblink_median=$(median "${weblink_rates[@]}")
echo "median MB/s: curl $curl_median, weblink $weblink_median"
awk -v w="$weblink_median" -v c="$curl_median" -v p="$(median "${pair_ratios[@]}")" \
    'BEGIN { printf "ratio weblink/curl: %.2f of the medians, %.2f median of the pairs (target >= 0.90)\n", w / c, p }'
echo "weblink peak RSS growth during the request (kB): $(median "${growths[@]}") (median)"
