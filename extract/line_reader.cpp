#include "extract/line_reader.hpp"

#include <algorithm>
#include <cstring>

namespace korlix {

void start_reading(line_reader& reader, byte_source source) noexcept {
    reader.source = source;
    reader.begin = block_front;
    reader.end = block_front;
    reader.stretch_at = block_front;
    reader.line_ends = 0;
    reader.drained = false;
    std::memset(reader.block, 0, block_front);
    reader.block[block_front - 1] = '\n';
    std::memset(reader.block + block_front, 0, block_back);
}

bool read_more(line_reader& reader) noexcept {
    const std::size_t unread = reader.end - reader.begin;
    if (reader.begin != block_front) {
        std::memmove(reader.block + block_front, reader.block + reader.begin, unread);
        reader.begin = block_front;
        reader.end = block_front + unread;
    }
    const std::size_t room = block_front + read_block_size - reader.end;
    const std::size_t got = reader.drained ? 0 : reader.source.read(reader.source.context, reader.block + reader.end, room);
    if (got == 0) reader.drained = true;
    reader.end += got;
    std::memset(reader.block + reader.end, 0, block_back);
    return got != 0;
}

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
            read_more(reader);
            restart_line_ends(reader);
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
