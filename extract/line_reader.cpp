#include "extract/line_reader.hpp"

#include <algorithm>
#include <cstring>

namespace korlix {

namespace {

// Moves the unread tail to the front and reads behind it; the line-end mask
// starts again at the first unread byte.
void refill(line_reader& reader) noexcept {
    const std::size_t unread = reader.end - reader.begin;
    if (reader.begin != 0) {
        std::memmove(reader.block, reader.block + reader.begin, unread);
        reader.begin = 0;
        reader.end = unread;
    }
    const std::size_t got =
        reader.source.read(reader.source.context, reader.block + reader.end, read_block_size - reader.end);
    if (got == 0)
        reader.drained = true;
    else
        reader.end += got;
    std::memset(reader.block + reader.end, 0, stretch);
    reader.stretch_at = reader.begin;
    reader.line_ends = line_end_mask(reader.block + reader.stretch_at);
}

}  // namespace

bool next_line_slow(line_reader& reader, std::string_view& line) noexcept {
    for (;;) {
        // Look for the next line end in what has been read.
        while (reader.line_ends == 0 && reader.stretch_at + stretch < reader.end) {
            reader.stretch_at += stretch;
            reader.line_ends = line_end_mask(reader.block + reader.stretch_at);
        }
        const std::size_t unread = reader.end - reader.begin;
        if (reader.line_ends != 0) {
            const std::size_t line_end =
                reader.stretch_at + static_cast<std::size_t>(std::countr_zero(reader.line_ends));
            if (line_end - reader.begin + 1 <= max_line_chars + 1) return next_line(reader, line);
            // Too far for one line: cut it, the line end stays for later.
        } else if (unread <= max_line_chars && !reader.drained) {
            // No line end yet, and too little to tell how the line ends.
            refill(reader);
            continue;
        } else if (unread == 0) {
            return false;
        }
        // Too long for one line, or the last line has no line end.
        const std::size_t length = std::min(unread, max_line_chars);
        line = std::string_view(reader.block + reader.begin, length);
        reader.begin += length;
        return true;
    }
}

}  // namespace korlix
