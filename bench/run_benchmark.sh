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
#   one type, varied  the one-type file with values as real files vary them
#             (make_transient --values varied --no-number 5)
#
# Then korlix-table (found beside korlix) on the typical file, each run in
# turn with korlix's absent case: 200 series (100 POTE nodes spread over the
# node range and the same 100 KONZ nodes) as a wide table, every POTE node as
# a wide table and as a long list, --list, the 200 series at 100 observation
# times each (plain, and half of them differences with --fit and
# --observation-data), and the 200 series as a workbook; korlix run once
# per series;
# and peak memory. Then the Python package (bench/python_benchmark.py).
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
# Values as real files vary them: sign, digits and point moving from field
# to field, 5 % of the fields without a number.
"$make_transient" --values varied --no-number 5 "$folder/varied.trn" "$size"
"$make_transient" --values varied --no-number 5 --types POTE "$folder/pote_varied.trn" "$size"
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
run_case "one type, varied" "$folder/pote_varied.trn" POTE 99999

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
echo "processor: $cpu"
echo "korlix's peak memory: $(peak_kib "$korlix" "$folder/four.trn" POTE 25003 "$folder/peak.csv") KiB on the $size file," \
    "$(peak_kib "$korlix" "$folder/small.trn" POTE 25003 "$folder/peak.csv") KiB on a 1 MiB file"

table=$(dirname "$korlix")/korlix-table
[ -x "$table" ] || exit 0
nodes=$(seq 250 500 49750 | paste -sd, -)
file="$folder/four.trn"
cat "$file" > /dev/null

# One korlix-table run against korlix's absent case, in turn, RUNS times
# each; prints the medians, their ratio and the goal. Outputs go to
# /dev/null: a file written would leave its disk write-back to whatever runs
# next.
compare() {  # name goal command... (on $file, against korlix's absent case on it)
    local name=$1 goal=$2 table_times=() absent_times=()
    shift 2
    for ((i = 0; i < runs; i++)); do
        table_times+=("$(seconds "$@")")
        absent_times+=("$(seconds "$korlix" "$file" POTE 99999 "$folder/out.csv")")
    done
    local absent_median
    table_median=$(printf '%s\n' "${table_times[@]}" | median)
    absent_median=$(printf '%s\n' "${absent_times[@]}" | median)
    printf '| %-40s | %7.3f s | %7.3f s | %6.2f | %-9s |\n' "$name" "$table_median" "$absent_median" \
        "$(echo "$table_median / $absent_median" | bc -l)" "$goal"
}

# Observations: 100 a series for the 200 series, at times between steps.
observations="$folder/observations.csv"
{
    echo "series,time,observed"
    for node in ${nodes//,/ }; do
        for type in POTE KONZ; do
            for ((k = 0; k < 100; k++)); do echo "$type:$node,$((k * 3 / 4)).3,1.0"; done
        done
    done
} > "$observations"

# The same observations, half of them differences (half of those in time,
# half between series), with weights and groups, for --fit and
# --observation-data.
derived="$folder/derived.csv"
{
    echo "series,time,observed,reference_time,reference_series,weight,group"
    for node in ${nodes//,/ }; do
        for type in POTE KONZ; do
            for ((k = 0; k < 100; k++)); do
                case $((k % 4)) in
                    1) echo "$type:$node,$((k * 3 / 4)).3,1.0,0.3,,2,${type}_dd" ;;
                    3) echo "$type:$node,$((k * 3 / 4)).3,1.0,,$type:250,0.5," ;;
                    *) echo "$type:$node,$((k * 3 / 4)).3,1.0,,,," ;;
                esac
            done
        done
    done
} > "$derived"

echo
echo "korlix-table on the $size file against korlix POTE 99999 (medians of $runs runs each, in turn), processor: $cpu"
printf '| %-40s | %-9s | %-9s | %-6s | %-9s |\n' run korlix-table korlix ratio goal
printf '|------------------------------------------|-----------|-----------|--------|-----------|\n'
compare "200 series, wide" "1.15" "$table" "$file" "POTE:$nodes" "KONZ:$nodes" -o /dev/null
wide_median=$table_median
compare "every POTE node, wide" "3" "$table" "$file" POTE:1..50000 -o /dev/null
compare "every POTE node, long" "5" "$table" "$file" POTE:1..50000 --format long -o /dev/null
compare "--list" "1.5" "$table" --list "$file" -o /dev/null
compare "200 series, 100 observations each" "-" "$table" "$file" --observations "$observations" -o /dev/null
compare "the same, half differences, --fit, --observation-data" "-" "$table" "$file" --observations "$derived" \
    -o /dev/null --fit /dev/null --observation-data /dev/null
workbook_median=
if "$table" "$folder/small.trn" POTE:1 -o "$folder/probe.xlsx" > /dev/null 2>&1; then
    compare "200 series, workbook" "-" "$table" "$file" "POTE:$nodes" "KONZ:$nodes" -o "$folder/table.xlsx"
    workbook_median=$table_median
fi
# The same runs on a file whose values vary as real files hold them.
file="$folder/varied.trn"
cat "$file" > /dev/null
compare "varied: 200 series, wide" "1.15" "$table" "$file" "POTE:$nodes" "KONZ:$nodes" -o /dev/null
compare "varied: every POTE node, wide" "5" "$table" "$file" POTE:1..50000 -o /dev/null
compare "varied: every POTE node, long" "10" "$table" "$file" POTE:1..50000 --format long -o /dev/null
compare "varied: --list" "3" "$table" --list "$file" -o /dev/null
file="$folder/four.trn"
cat "$file" > /dev/null

# The observation runs against the wide table of the same series: the three
# in turn, 3 * RUNS rounds, the median of each round's ratio (their cost
# beside the table is a few milliseconds, less than separate medians vary).
plain_ratios=()
derived_ratios=()
for ((i = 0; i < 3 * runs; i++)); do
    wide_time=$(seconds "$table" "$file" "POTE:$nodes" "KONZ:$nodes" -o /dev/null)
    plain_time=$(seconds "$table" "$file" --observations "$observations" -o /dev/null)
    derived_time=$(seconds "$table" "$file" --observations "$derived" -o /dev/null --fit /dev/null \
        --observation-data /dev/null)
    plain_ratios+=("$(echo "$plain_time / $wide_time" | bc -l)")
    derived_ratios+=("$(echo "$derived_time / $wide_time" | bc -l)")
done
printf 'observations against the wide table of the same series (%d rounds in turn): %.3f (goal: at most 1.10)\n' \
    "$((3 * runs))" "$(printf '%s\n' "${plain_ratios[@]}" | median)"
printf 'derived observations, --fit and --observation-data against the wide table: %.3f (goal: at most 1.10)\n' \
    "$(printf '%s\n' "${derived_ratios[@]}" | median)"
[ -n "$workbook_median" ] && printf 'workbook against the wide CSV table of the same series: %.2f (goal: at most 3)\n' \
    "$(echo "$workbook_median / $wide_median" | bc -l)"

# The runs on 1, 2, 4 and 8 threads (as many as the machine has), each
# against korlix's absent case and against itself on one thread; and the
# page cache's rate on one and on every core, the limit of any reading.
rate=$(dirname "$korlix")/bench/page_cache_rate
cores=$(nproc)
thread_counts=()
for count in 1 2 4 8; do [ "$count" -le "$cores" ] && thread_counts+=("$count"); done
echo
if [ -x "$rate" ]; then
    read -r _ one_core one_rate < <("$rate" "$file" 1)
    read -r _ all_cores all_rate < <("$rate" "$file" "$cores")
    echo "page cache on the $size file (pread in 1 MiB blocks, line ends counted): $one_rate GB/s on one core" \
        "($one_core s), $all_rate GB/s on $cores ($all_cores s)"
fi
absent_times=()
for ((i = 0; i < runs; i++)); do absent_times+=("$(seconds "$korlix" "$file" POTE 99999 "$folder/out.csv")"); done
absent_median=$(printf '%s\n' "${absent_times[@]}" | median)
echo "korlix-table on ${thread_counts[*]} threads ($cores cores), against korlix POTE 99999 ($absent_median s) and" \
    "against one thread, processor: $cpu"
printf '| %-32s | %-7s | %-9s | %-6s | %-8s |\n' run threads time ratio speed-up
printf '|----------------------------------|---------|-----------|--------|----------|\n'
threaded() {  # name command... (with --threads N added)
    local name=$1 one=
    shift
    for count in "${thread_counts[@]}"; do
        local times=()
        for ((i = 0; i < runs; i++)); do times+=("$(seconds "$@" --threads "$count")"); done
        local median_time
        median_time=$(printf '%s\n' "${times[@]}" | median)
        [ -z "$one" ] && one=$median_time
        printf '| %-32s | %7d | %7.3f s | %6.2f | %8.2f |\n' "$name" "$count" "$median_time" \
            "$(echo "$median_time / $absent_median" | bc -l)" "$(echo "$one / $median_time" | bc -l)"
    done
}
threaded "every POTE node, wide" "$table" "$file" POTE:1..50000 -o /dev/null
threaded "every POTE node, long" "$table" "$file" POTE:1..50000 --format long -o /dev/null
threaded "--list" "$table" --list "$file" -o /dev/null
threaded "200 series, wide" "$table" "$file" "POTE:$nodes" "KONZ:$nodes" -o /dev/null

start=$(date +%s%N)
for node in ${nodes//,/ }; do
    for type in POTE KONZ; do "$korlix" "$file" "$type" "$node" "$folder/one.csv" > /dev/null; done
done
each_seconds=$(echo "scale=3; ($(date +%s%N) - $start) / 1000000000" | bc)
echo
echo "korlix once per each of the 200 series: $each_seconds s"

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
for count in 10 1000 50000 100000; do
    # shellcheck disable=SC2046
    echo "  $count series: $(peak_kib "$table" "$file" $(many "$count") -o /dev/null) KiB on the $size file," \
        "$(peak_kib "$table" "$folder/small.trn" $(many "$count") -o /dev/null) KiB on a 1 MiB file"
done
echo "  --list: $(peak_kib "$table" --list "$file" -o /dev/null) KiB on the $size file," \
    "$(peak_kib "$table" --list "$folder/small.trn" -o /dev/null) KiB on a 1 MiB file"
echo "  200 series, 100 observations each: $(peak_kib "$table" "$file" --observations "$observations" -o /dev/null) KiB" \
    "on the $size file, $(peak_kib "$table" "$folder/small.trn" --observations "$observations" -o /dev/null) KiB on a 1 MiB file"
if [ -f "$folder/probe.xlsx" ]; then
    echo "  200 series, workbook: $(peak_kib "$table" "$file" "POTE:$nodes" "KONZ:$nodes" -o "$folder/peak.xlsx") KiB" \
        "on the $size file, $(peak_kib "$table" "$folder/small.trn" "POTE:$nodes" "KONZ:$nodes" -o "$folder/peak.xlsx") KiB on a 1 MiB file"
fi

# The Python package against the programs, where Debian's python3 has numpy
# and pandas and the library is built beside korlix.
library=$(dirname "$korlix")/libkorlix.so
if [ -f "$library" ] && /usr/bin/python3 -c "import numpy, pandas" 2> /dev/null; then
    PYTHONPATH="$(dirname "$0")/../python" KORLIX_LIBRARY="$library" /usr/bin/python3 \
        "$(dirname "$0")/python_benchmark.py" "$korlix" "$folder/four.trn" "$folder/varied.trn" "$observations" \
        "$nodes" "$runs"
fi

# --list keeps the distinct numbers of a type compactly: 10 million of them
# scattered over the 32-bit range.
"$(dirname "$korlix")/bench/make_transient" --scattered 10000000 "$folder/scattered.trn" 1G > /dev/null 2>&1 &&
    echo "  --list, 10,000,000 scattered numbers: $(peak_kib "$table" --list "$folder/scattered.trn" -o /dev/null) KiB" || true
