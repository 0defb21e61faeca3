#!/usr/bin/env bash
# Throughput and memory of korlix against `wc -l`, which also reads every
# byte of the file: the floor for a one-pass scan.
#
#   bench/run_benchmark.sh KORLIX MAKE_TRANSIENT [SIZE] [RUNS]
#
# Generates a transient file of SIZE (default 1G) in a temporary folder,
# reads it once into the page cache, then runs korlix and `wc -l` in turn,
# RUNS times each (default 7), and prints the median times, MB/s and their
# ratio, and korlix's peak memory on that file and on a 1 MiB file.
set -euo pipefail

korlix=$1
make_transient=$2
size=${3:-1G}
runs=${4:-7}

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$make_transient" "$folder/big.trn" "$size"
"$make_transient" "$folder/small.trn" 1M
bytes=$(stat -c %s "$folder/big.trn")
cat "$folder/big.trn" > /dev/null

seconds() {  # runs a command, prints its wall time in seconds
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null
    end=$(date +%s%N)
    echo "scale=4; ($end - $start) / 1000000000" | bc
}

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

korlix_times=()
wc_times=()
for ((i = 0; i < runs; i++)); do
    korlix_times+=("$(seconds "$korlix" "$folder/big.trn" POTE 25003 "$folder/out.csv")")
    wc_times+=("$(seconds wc -l "$folder/big.trn")")
done
korlix_median=$(printf '%s\n' "${korlix_times[@]}" | median)
wc_median=$(printf '%s\n' "${wc_times[@]}" | median)

peak_kib() { /usr/bin/time -f %M "$korlix" "$1" POTE 25003 "$folder/peak.csv" 2>&1 >/dev/null | tail -n 1; }
big_peak=$(peak_kib "$folder/big.trn")
small_peak=$(peak_kib "$folder/small.trn")

echo "machine:       $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "file:          $bytes bytes, $(wc -l < "$folder/big.trn") lines, $(wc -l < "$folder/out.csv") records"
echo "runs:          $runs each, alternating"
printf 'korlix:        median %.3f s, %.0f MB/s  (all: %s)\n' "$korlix_median" \
    "$(echo "$bytes / $korlix_median / 1000000" | bc -l)" "${korlix_times[*]}"
printf 'wc -l:         median %.3f s, %.0f MB/s  (all: %s)\n' "$wc_median" \
    "$(echo "$bytes / $wc_median / 1000000" | bc -l)" "${wc_times[*]}"
printf 'ratio:         korlix / wc -l = %.2f\n' "$(echo "$korlix_median / $wc_median" | bc -l)"
echo "peak memory:   $big_peak KiB on the $size file, $small_peak KiB on a 1 MiB file"
