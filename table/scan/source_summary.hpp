// --list's pass over the transient file: a large regular file in two parts
// side by side (two_parts.hpp). The second part stops when the numbers of
// its pieces take more than a small limit (a file of millions of scattered
// numbers), so that memory stays what one pass takes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "extract/file_summary.hpp"
#include "table/run/files.hpp"
#include "table/run/run_state.hpp"
#include "table/scan/two_parts.hpp"

namespace korlix {

struct summary_split_settings {
    std::uint64_t least_size = 64ull << 20;        // smaller files are read in one pass
    std::size_t most_second_part_bytes = 8u << 20; // of numbers, in the second part
    std::uint64_t least_piece = 256ull << 10;       // smaller pieces are left to the first part
    unsigned threads = 2;                           // 1: one pass (scan_threads)
};

// Reads SOURCE, open as `source` (the argument it was opened from, "-" for
// standard input), to its end into `summary`, with the progress line of
// `reading`, which it starts.
part_reading summarize_source(std::FILE* source, const std::string& argument, source_reading& reading,
                              file_summary& summary, summary_split_settings settings = {}, progress_report report = {});

// The same with the run's progress report, ended, on `threads` threads
// (--threads; 0: as many as pay): false, after a message, when reading
// failed midway (the summary holds what was read) or the report stopped it
// (`stopped`).
bool summarize_open_source(const run_state& run, const std::string& argument, std::FILE* source, file_summary& summary,
                           unsigned threads, bool* stopped = nullptr);

}  // namespace korlix
