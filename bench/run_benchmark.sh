#!/usr/bin/env bash
# Throughput and memory of korlix against `wc -l`, which also reads every
# byte of the file: the floor for a one-pass scan.
#
#   bench/run_benchmark.sh KORLIX MAKE_TRANSIENT [SIZE] [RUNS]
#
# Generates transient files of SIZE (default 1G) in a temporary folder,
# reads each once into the page cache, then for each case runs korlix and
# `wc -l` on the same file in turn, RUNS times each (default 7), and prints
# one table: the case, both medians, their ratio, and the processor. Then
# korlix's peak memory on the SIZE file and on a 1 MiB file.
#
# The cases:
#   typical   4 data types of 50,000 nodes, POTE 25003 (found mid-block)
#   absent    the same file, POTE 99999 (not there: every POTE line searched)
#   one type  a file of POTE blocks only, POTE 99999 (every line searched)
#   CR LF     the typical file with CR LF line ends, POTE 25003
set -euo pipefail

korlix=$1
make_transient=$2
size=${3:-1G}
runs=${4:-7}

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$make_transient" "$folder/four.trn" "$size"
"$make_transient" --types POTE "$folder/pote.trn" "$size"
"$make_transient" --crlf "$folder/crlf.trn" "$size"
"$make_transient" "$folder/small.trn" 1M

seconds() {  # runs a command, prints its wall time in seconds
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    echo "scale=4; ($end - $start) / 1000000000" | bc
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')
echo "processor: $cpu, $(nproc) cores; $size files, $runs runs each, korlix and wc -l in turn"
printf '| %-9s | %-16s | %-10s | %-10s | %-5s |\n' case "type and no" "korlix" "wc -l" ratio
printf '|-----------|------------------|------------|------------|-------|\n'

run_case() {  # name file type no
    local name=$1 file=$2 type=$3 no=$4 korlix_times=() wc_times=()
    cat "$file" > /dev/null
    for ((i = 0; i < runs; i++)); do
        korlix_times+=("$(seconds "$korlix" "$file" "$type" "$no" "$folder/out.csv")")
        wc_times+=("$(seconds wc -l "$file")")
    done
    local korlix_median wc_median
    korlix_median=$(printf '%s\n' "${korlix_times[@]}" | median)
    wc_median=$(printf '%s\n' "${wc_times[@]}" | median)
    printf '| %-9s | %-16s | %8.3f s | %8.3f s | %5.2f |\n' "$name" "$type $no" "$korlix_median" "$wc_median" \
        "$(echo "$korlix_median / $wc_median" | bc -l)"
}

run_case typical "$folder/four.trn" POTE 25003
run_case absent "$folder/four.trn" POTE 99999
run_case "one type" "$folder/pote.trn" POTE 99999
run_case "CR LF" "$folder/crlf.trn" POTE 25003

peak_kib() { /usr/bin/time -f %M "$korlix" "$1" POTE 25003 "$folder/peak.csv" 2>&1 >/dev/null | tail -n 1; }
echo "processor: $cpu"
echo "peak memory: $(peak_kib "$folder/four.trn") KiB on the $size file, $(peak_kib "$folder/small.trn") KiB on a 1 MiB file"
