// Cuts a byte stream into text lines, reading it in large blocks.
//
// A line is what one read of at most 2047 characters yields: the text up to
// and including its line end when that fits, otherwise its first 2047
// characters, the rest coming as the next line. A CR right before a line end
// is dropped first, so CR LF and LF read alike. A last line without a line
// end is still a line.
//
// Line ends are found 64 bytes at a time: a bit mask marks the line ends of
// one 64-byte stretch, and each line takes the lowest bit. Most lines take
// the short path inline here; long lines, line-less tails and refills go to
// the out-of-line part. The bulk paths (bulk_paths.hpp) move `begin` over
// many lines at once and then call restart_line_ends.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

// SSE2 is part of every x86-64 processor; elsewhere, or with
// KORLIX_PORTABLE_LINE_ENDS defined, a plain loop builds the mask.
#if (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)) && !defined(KORLIX_PORTABLE_LINE_ENDS)
#include <emmintrin.h>
#define KORLIX_LINE_ENDS_SSE2 1
#endif

namespace korlix {

// Where the bytes come from: `read` fills up to `most` bytes and returns the
// count, 0 at the end of the input or when reading fails.
struct byte_source {
    std::size_t (*read)(void* context, char* into, std::size_t most);
    void* context;
};

inline constexpr std::size_t max_line_chars = 2047;
inline constexpr std::size_t read_block_size = 256 * 1024;
inline constexpr std::size_t stretch = 64;
// Bytes before the first byte read: the last of them is a line end, so that
// a 64-byte load one byte before any line start stays in the block.
inline constexpr std::size_t block_front = 64;
// Zeros after the last byte read, so that a 128-byte load at any unread
// byte stays in the block.
inline constexpr std::size_t block_back = 128;

struct line_reader {
    byte_source source;
    std::size_t begin = block_front;       // first byte not yet handed out
    std::size_t end = block_front;         // one past the last byte read
    std::size_t stretch_at = block_front;  // the stretch `line_ends` describes
    std::uint64_t line_ends = 0;           // its line ends not yet handed out
    bool drained = false;                  // the source has said it has no more
    alignas(64) char block[block_front + read_block_size + block_back];
};

// A mask with bit i set where bytes[i] is a line end, for 64 bytes.
inline std::uint64_t line_end_mask(const char* bytes) noexcept {
#ifdef KORLIX_LINE_ENDS_SSE2
    const __m128i line_end = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
        const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, line_end)));
        mask |= std::uint64_t{bits} << (16 * part);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < stretch; ++i) mask |= std::uint64_t{bytes[i] == '\n'} << i;
    return mask;
#endif
}

// Makes `reader` read `source` from its start.
void start_reading(line_reader& reader, byte_source source) noexcept;

// Moves the unread bytes, from `begin` on, to the front of the block and
// reads more behind them. Returns false when the source had no more.
bool read_more(line_reader& reader) noexcept;

// Points the line-end mask at `begin`, after `begin` has been moved.
inline void restart_line_ends(line_reader& reader) noexcept {
    reader.stretch_at = reader.begin;
    reader.line_ends = line_end_mask(reader.block + reader.begin);
}

// The cases the inline part leaves: no line end found in what has been read,
// or one too far away for the line to fit.
bool next_line_slow(line_reader& reader, std::string_view& line) noexcept;

// Hands out the next line, line end included when it has one; the view
// stays valid until the next call. Returns false at the end of the input.
inline bool next_line(line_reader& reader, std::string_view& line) noexcept {
    while (reader.line_ends == 0) {
        reader.stretch_at += stretch;
        if (reader.stretch_at >= reader.end) return next_line_slow(reader, line);
        reader.line_ends = line_end_mask(reader.block + reader.stretch_at);
    }
    const std::size_t line_end = reader.stretch_at + static_cast<std::size_t>(std::countr_zero(reader.line_ends));
    char* const start = reader.block + reader.begin;
    const std::size_t length = line_end - reader.begin + 1;
    if (length <= max_line_chars + 1) {
        if (length >= 2 && start[length - 2] == '\r') {
            start[length - 2] = '\n';
            line = std::string_view(start, length - 1);
        } else if (length <= max_line_chars) {
            line = std::string_view(start, length);
        } else {
            // 2047 characters before the line end: it comes as a line of its own.
            line = std::string_view(start, max_line_chars);
            reader.begin += max_line_chars;
            return true;
        }
        reader.line_ends &= reader.line_ends - 1;
        reader.begin = line_end + 1;
        return true;
    }
    return next_line_slow(reader, line);
}

}  // namespace korlix
