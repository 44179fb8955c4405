#!/bin/bash
# Upload throughput of libWebLink and of the library's two network clients next to the curl
# program, in one run, on loopback.
#
#   bench/upload_throughput.sh <build folder> [MiB=100] [runs=3]
#
# Makes a payload archive of <MiB> MiB of random data (stored, so its size stays), starts the
# collector on a free port with a data folder of its own, stores one report, and then posts the
# archive as that report's payload <runs> times with each client, taking turns:
#   curl --data-binary @archive      (the whole file in memory, like the library's caller)
#   weblink_upload (libWebLink)      (the whole file in memory, one request)
#   client_upload wininet            (the library's client on its HTTP layer: the archive
#                                     streamed from its file in 4096-byte pieces)
#   client_upload weblink            (the library's WebLink client: the archive mapped)
#   client_upload wininet progress-dialog
#                                    (the first library client again, with the send's progress
#                                     dialog open; only when the dialogs program is built)
# The collector checks and stores every payload, the same work for all. Prints each run, the
# median throughput of each client, the ratio of each client to curl (of the medians, and the
# median of the ratios of each run to the curl run next to it; target: 0.9 or more) and the
# growth of each program's peak resident memory during its request (VmHWM; target for the
# library's clients: below 16 MB). With the progress dialog, it also prints what the dialog adds
# to the upload's time: the median of each run's time with the dialog over the time without it,
# run next to each other (target: 5 % or less).
set -euo pipefail
build=${1:?usage: upload_throughput.sh <build folder> [MiB] [runs]}
mib=${2:-100}
runs=${3:-3}
collector=$build/collector/nvsenderror-collector
uploader=$build/weblink/weblink_upload
client_uploader=$build/bench/client_upload
for program in "$collector" "$uploader" "$client_uploader"; do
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
mkdir "$work/responses" "$work/runtime" "$work/state"
chmod 700 "$work/runtime"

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
printf '%-14s %4s %10s %10s %14s\n' client run seconds MB/s hwm_growth_kb
clients=(curl weblink lib-wininet lib-weblink)
dialogs_program=$build/dialogs/nvsenderror-dialogs
[ -x "$dialogs_program" ] && clients+=(lib-wininet-dialog)
declare -A rates ratios growths
dialog_costs=
run_curl() {
    local line code seconds
    line=$(curl -sS -o /dev/null -H "Content-type: $type" -H 'Expect:' \
        --data-binary "@$archive" -w '%{http_code} %{time_total}' "$target")
    read -r code seconds <<< "$line"
    [ "$code" = 200 ] || { echo "curl: HTTP $code" >&2; exit 1; }
    echo "seconds=$seconds hwm_before_kb=0 hwm_after_kb=0"
}
run_client() {
    case $1 in
        curl) run_curl ;;
        weblink) "$uploader" "$target" "$archive" "$work/responses" "$type" ;;
        lib-wininet | lib-weblink)
            XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state \
                "$client_uploader" "${1#lib-}" "$url" "$id" "$archive" ;;
        lib-wininet-dialog)
            XDG_RUNTIME_DIR=$work/runtime XDG_STATE_HOME=$work/state QT_QPA_PLATFORM=offscreen \
                NVSE_DIALOGS_PROGRAM=$dialogs_program \
                "$client_uploader" wininet "$url" "$id" "$archive" progress-dialog 2>/dev/null ;;
    esac
}
field() { sed "s/.*$1=\([^ ]*\).*/\1/" <<< "$2"; }
for run in $(seq "$runs"); do
    # The order turns with each run, so that no client always follows the same one.
    turn=$((run % ${#clients[@]}))
    order=("${clients[@]:turn}" "${clients[@]:0:turn}")
    declare -A this_run=()
    for client in "${order[@]}"; do
        line=$(run_client "$client")
        seconds=$(field seconds "$line")
        growth=$(($(field hwm_after_kb "$line") - $(field hwm_before_kb "$line")))
        rate=$(awk -v b="$size" -v s="$seconds" 'BEGIN { printf "%.1f", b / s / 1e6 }')
        this_run[$client]=$rate
        rates[$client]+="$rate "
        [ "$client" = curl ] || growths[$client]+="$growth "
        printf '%-14s %4d %10.4f %10s %14s\n' "$client" "$run" "$seconds" "$rate" \
            "$([ "$client" = curl ] && echo - || echo "$growth")"
    done
    if [ -n "${this_run[lib-wininet-dialog]:-}" ]; then
        dialog_costs+="$(awk -v w="${this_run[lib-wininet]}" -v d="${this_run[lib-wininet-dialog]}" \
            'BEGIN { printf "%.2f", 100 * (w / d - 1) }') "
    fi
    for client in "${clients[@]:1}"; do
        ratios[$client]+="$(awk -v w="${this_run[$client]}" -v c="${this_run[curl]}" \
            'BEGIN { printf "%.3f", w / c }') "
    done
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# shellcheck disable=SC2086
curl_median=$(median ${rates[curl]})
echo "median MB/s: curl $curl_median"
for client in "${clients[@]:1}"; do
    # shellcheck disable=SC2086
    client_median=$(median ${rates[$client]})
    # shellcheck disable=SC2086
    awk -v n="$client" -v w="$client_median" -v c="$curl_median" -v p="$(median ${ratios[$client]})" \
        -v g="$(median ${growths[$client]})" \
        'BEGIN { printf "%-12s median %7.1f MB/s, ratio to curl %.2f of the medians, %.2f median of the runs (target >= 0.90); peak RSS growth %d kB (median)\n", n, w, w / c, p, g }'
done
if [ -n "$dialog_costs" ]; then
    # shellcheck disable=SC2086
    echo "the progress dialog adds $(median $dialog_costs) % to the upload's time (median of the runs; target <= 5 %)"
fi
