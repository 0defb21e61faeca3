// The scan of the transient file for a table or observation run: a large
// regular file in two parts side by side (two_parts.hpp). The records of
// the second part's pieces are kept in memory and handed to the sink after
// the first part's, as one pass would hand them; when they grow past a
// limit (a run that writes much), the second part stops and the first
// reads on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "extract/scan_transient.hpp"
#include "table/scan/two_parts.hpp"

namespace korlix {

// What the scan found per series: whether it had a record, and how many
// blocks of its data type opened.
struct scan_outcome {
    std::vector<bool> has_record;
    std::vector<std::uint64_t> type_blocks;
    part_reading how = part_reading::one_pass;
    std::size_t pieces = 0;  // of the second part, kept
    bool stopped = false;    // the progress report stopped the scan
    fortran_values fortran;  // values in Fortran's forms (the first in the file's first part read)
    std::string read_failure;  // why reading the file stopped early, as the system said it
};

struct scan_split_settings {
    std::uint64_t least_size = 64ull << 20;          // smaller files are read in one pass
    std::size_t most_second_part_bytes = 16u << 20;  // of records kept from the second part
    std::uint64_t least_piece = 256ull << 10;         // smaller pieces are left to the first part
    bool fortran_whole = false;                       // values in Fortran's forms read whole
    unsigned threads = 2;                             // 1: one pass (scan_threads)
};

// A sink whose output each piece of the second part may write with a sink
// of its own, into a scratch file that follows the output before it once
// all are done: a table, whose rows from a line where a date or time pair
// begins on depend on nothing before that line. A run that writes much
// then reads both parts side by side without keeping the second's records.
// An output in memory (a library's arrays) keeps each piece's output
// itself: its calls then get no scratch file.
struct part_output {
    bool in_memory = false;
    // How many pieces the output takes at once, each read by a helper of
    // its own (numbered from 0); 1 for an output that takes one piece after
    // another.
    std::size_t most_helpers = 1;
    // A sink of the same kind writing to `scratch`, for the piece `helper`
    // reads, on its thread; what it uses lives until end_part.
    std::function<record_sink(std::FILE* scratch, std::size_t helper)> begin_part;
    // Ends that piece's output, as the output's piece number `piece`;
    // false when a write failed.
    std::function<bool(std::size_t helper, std::size_t piece)> end_part;
    // Writes piece `piece`'s output after the output so far, from `scratch`
    // (read from its start); before the first, ends the first part's
    // output where it stands. Called for each piece used, in the file's
    // order.
    std::function<void(std::FILE* scratch, std::size_t piece)> append_part;
};

// The whole scan of SOURCE, open as `source` from `argument`, for `wanted`,
// records to `sink` in file order, with a progress line while it lasts (or
// `report` hearing of it, which may stop it); with `parts`, the second part
// writes its own output when a scratch file can be had.
scan_outcome scan_source(std::FILE* source, const std::string& argument, std::span<const wanted_series> wanted,
                         record_sink sink, scan_split_settings settings = {}, const part_output* parts = nullptr,
                         progress_report report = {});

// The same in two steps, for a run that readies its sink while the second
// part is read already: begin_scan starts it, finish_scan reads the first
// part into `sink` and hands on the second's. A scan begun and never
// finished (the run stopped) ends when `scan` does; nothing was handed on.
struct scan_state;
struct started_scan {
    std::unique_ptr<scan_state> state;
    started_scan();
    started_scan(const started_scan&) = delete;
    started_scan& operator=(const started_scan&) = delete;
    ~started_scan();
};

void begin_scan(started_scan& scan, std::FILE* source, const std::string& argument,
                std::span<const wanted_series> wanted, scan_split_settings settings = {},
                const part_output* parts = nullptr, progress_report report = {});
scan_outcome finish_scan(started_scan& scan, record_sink sink);

}  // namespace korlix
