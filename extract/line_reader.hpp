// Cuts a byte stream into text lines, reading it in large blocks.
//
// A line is what one read of at most 2047 characters yields: the text up to
// and including its line end when that fits, otherwise its first 2047
// characters, the rest coming as the next line. A CR right before a line end
// is dropped first, so CR LF and LF read alike. A last line without a line
// end is still a line.
#pragma once

#include <cstddef>
#include <string_view>

namespace korlix {

// Where the bytes come from: `read` fills up to `most` bytes and returns the
// count, 0 at the end of the input or when reading fails.
struct byte_source {
    std::size_t (*read)(void* context, char* into, std::size_t most);
    void* context;
};

inline constexpr std::size_t max_line_chars = 2047;
inline constexpr std::size_t read_block_size = 256 * 1024;

struct line_reader {
    byte_source source;
    std::size_t begin = 0;  // first byte not yet handed out
    std::size_t end = 0;    // one past the last byte read
    bool drained = false;   // the source has said it has no more
    char block[read_block_size];
};

// Makes `reader` read `source` from its start. The block is left as it is:
// it is filled before it is read.
inline void start_reading(line_reader& reader, byte_source source) noexcept {
    reader.source = source;
    reader.begin = 0;
    reader.end = 0;
    reader.drained = false;
}

// Hands out the next line, line end included when it has one; the view
// stays valid until the next call. Returns false at the end of the input.
bool next_line(line_reader& reader, std::string_view& line) noexcept;

}  // namespace korlix
