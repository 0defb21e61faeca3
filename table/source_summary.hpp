// --list's pass over the transient file. A large regular file is read in two
// parts side by side: a second thread reads from a line where a date or
// time pair begins, past the file's middle, to the end, while the first
// reads up to there; the two summaries are then put together, and read as
// one pass would. When the second part's numbers grow past a small limit
// (a file of millions of scattered numbers), the second thread stops and
// the first reads on alone, so memory stays what one pass takes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "table/file_summary.hpp"
#include "table/run_files.hpp"

namespace korlix {

struct split_settings {
    std::uint64_t least_size = 64ull << 20;      // smaller files are read in one pass
    std::size_t most_second_part_bytes = 8u << 20; // of numbers, in the second part
};

enum class summary_reading { one_pass, two_parts, second_part_stopped };

// Reads SOURCE, open as `source` (the argument it was opened from, "-" for
// standard input), to its end into `summary`, with the progress line of
// `reading`, which it starts.
summary_reading summarize_source(std::FILE* source, const std::string& argument, source_reading& reading,
                                 file_summary& summary, split_settings settings = {});

}  // namespace korlix
