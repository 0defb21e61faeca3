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
#
# Then korlix-table (found beside korlix) on the typical file: 100 POTE nodes
# spread over the node range and the same 100 KONZ nodes in one pass, against
# korlix's absent case in turn, and against korlix run once per series; and
# its peak memory for 10, 1,000 and 100,000 series.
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

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
echo "processor: $cpu"
echo "korlix's peak memory: $(peak_kib "$korlix" "$folder/four.trn" POTE 25003 "$folder/peak.csv") KiB on the $size file," \
    "$(peak_kib "$korlix" "$folder/small.trn" POTE 25003 "$folder/peak.csv") KiB on a 1 MiB file"

table=$(dirname "$korlix")/korlix-table
[ -x "$table" ] || exit 0
nodes=$(seq 250 500 49750 | paste -sd, -)
file="$folder/four.trn"
cat "$file" > /dev/null
table_times=()
absent_times=()
for ((i = 0; i < runs; i++)); do
    table_times+=("$(seconds "$table" "$file" "POTE:$nodes" "KONZ:$nodes" -o "$folder/table.csv")")
    absent_times+=("$(seconds "$korlix" "$file" POTE 99999 "$folder/out.csv")")
done
table_median=$(printf '%s\n' "${table_times[@]}" | median)
absent_median=$(printf '%s\n' "${absent_times[@]}" | median)
start=$(date +%s%N)
for node in ${nodes//,/ }; do
    for type in POTE KONZ; do "$korlix" "$file" "$type" "$node" "$folder/one.csv" > /dev/null; done
done
each_seconds=$(echo "scale=3; ($(date +%s%N) - $start) / 1000000000" | bc)
echo
echo "korlix-table, 200 series (100 POTE nodes over the range, the same 100 KONZ nodes), $size file:"
printf '| %-34s | %-9s |\n' run time
printf '|------------------------------------|-----------|\n'
printf '| %-34s | %7.3f s |\n' "korlix-table, one pass (median)" "$table_median"
printf '| %-34s | %7.3f s |\n' "korlix POTE 99999 (median)" "$absent_median"
printf '| %-34s | %7.2f   |\n' "ratio (goal: at most 1.3)" "$(echo "$table_median / $absent_median" | bc -l)"
printf '| %-34s | %7.1f s |\n' "korlix once per series, 200 runs" "$each_seconds"
printf '| %-34s | %7.0f x |\n' "one pass is faster by (goal: 50)" "$(echo "$each_seconds / $table_median" | bc -l)"

many() {  # the first $1 nodes of POTE and then KONZ
    local count=$1 pote konz
    pote=$(( count < 50000 ? count : 50000 ))
    konz=$(( count - pote ))
    printf 'POTE:1..%d' "$pote"
    [ "$konz" -gt 0 ] && printf ' KONZ:1..%d' "$konz"
    true
}
echo
echo "korlix-table's peak memory:"
for count in 10 1000 100000; do
    # shellcheck disable=SC2046
    echo "  $count series: $(peak_kib "$table" "$file" $(many "$count") -o "$folder/many.csv") KiB on the $size file," \
        "$(peak_kib "$table" "$folder/small.trn" $(many "$count") -o "$folder/many.csv") KiB on a 1 MiB file"
done
