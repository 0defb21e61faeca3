// The scan of the transient file for a table or observation run: a large
// regular file in two parts side by side (two_parts.hpp). The second part's
// records are kept in memory and handed to the sink after the first
// part's, as one pass would hand them; when they grow past a limit (a run
// that writes much), the second part stops and the first reads on alone.
#pragma once

#include <cstdint>
#include <cstdio>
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
};

struct scan_split_settings {
    std::uint64_t least_size = 64ull << 20;          // smaller files are read in one pass
    std::size_t most_second_part_bytes = 16u << 20;  // of records kept from the second part
};

// The whole scan of SOURCE, open as `source` from `argument`, for `wanted`,
// records to `sink` in file order, with a progress line while it lasts.
scan_outcome scan_source(std::FILE* source, const std::string& argument, std::span<const wanted_series> wanted,
                         record_sink sink, scan_split_settings settings = {});

}  // namespace korlix
