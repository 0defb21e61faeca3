#include "extract/line_reader.hpp"

#include <algorithm>
#include <cstring>

namespace korlix {

namespace {

// Moves the unread tail to the front and reads behind it.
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
}

}  // namespace

bool next_line(line_reader& reader, std::string_view& line) noexcept {
    // A line end within the first max_line_chars + 1 bytes decides the line:
    // at that distance it still fits when a CR before it is dropped.
    constexpr std::size_t window = max_line_chars + 1;
    for (;;) {
        char* const start = reader.block + reader.begin;
        const std::size_t unread = reader.end - reader.begin;
        const auto* found = static_cast<char*>(std::memchr(start, '\n', std::min(unread, window)));
        if (found != nullptr) {
            const auto length = static_cast<std::size_t>(found - start) + 1;
            const bool cr_before = length >= 2 && start[length - 2] == '\r';
            if (cr_before) {
                start[length - 2] = '\n';
                line = std::string_view(start, length - 1);
                reader.begin += length;
                return true;
            }
            if (length <= max_line_chars) {
                line = std::string_view(start, length);
                reader.begin += length;
                return true;
            }
        }
        if (unread >= window || (reader.drained && unread > 0)) {
            // Too long for one line, or the last line has no line end.
            const std::size_t length = std::min(unread, max_line_chars);
            line = std::string_view(start, length);
            reader.begin += length;
            return true;
        }
        if (reader.drained) return false;
        refill(reader);
    }
}

}  // namespace korlix
