// Reading a large transient file in two parts side by side. A second thread
// reads from a line where a date or time pair begins, past the file's
// middle, to the end, while the first reads up to there. No block and no
// step crosses such a line, so each part can be read on its own and the
// two results put together as one pass would have them. When the second
// part cannot be kept (its results grow past their limit, a read fails),
// the second thread stops and the first reads on alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "extract/line_reader.hpp"
#include "table/run/progress.hpp"

namespace korlix {

enum class part_reading { one_pass, two_parts, second_part_stopped };

struct second_part_work {
    // Reads the second part, `size` bytes when the file does not change
    // (its first line begins a pair; its lines are read with the header's
    // number width). False when its results cannot be kept; they are then
    // dropped.
    std::function<bool(byte_source part, std::uint64_t size, std::int64_t width)> read;
    // Set while the first part is read; the second part's work may look at
    // it and stop early, since its results are not needed.
    std::atomic<bool> needless{false};
};

// Reads SOURCE, open as `source` from `argument` ("-": standard input), with
// `whole` as its bytes (from the start): `first(bytes)` over the first part,
// and `second.read` on a second thread over the second part, when the file
// is a regular file of at least `least_size` bytes and such a line is found
// past its middle; otherwise `first(whole)` alone reads all of it. Bytes of
// both parts are counted in `progress`.
part_reading read_in_two_parts(std::FILE* source, const std::string& argument, byte_source whole,
                               progress_line& progress, std::uint64_t least_size,
                               const std::function<void(byte_source bytes)>& first, second_part_work& second);

}  // namespace korlix
