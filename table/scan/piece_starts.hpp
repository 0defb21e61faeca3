// Where a transient file may be cut into pieces that read on their own: at
// a line where a date or time pair begins, which no block and no step
// crosses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace korlix {

// How far past a place such a line is looked for: a long way by a helper,
// a little way by the first part before it starts reading.
inline constexpr std::size_t split_search_bytes = 4u << 20;
inline constexpr std::size_t quick_search_bytes = 64u << 10;

// The number width from the header's seventh line, and where the header
// ends; false when the file has fewer lines.
bool read_header(std::FILE* file, std::int64_t& width, std::uint64_t& end);

// The offset of a line at or after `from` where a date or time pair begins,
// and that the line before cannot have taken as its label: that line is
// short and begins no pair, so it is read as a line of its own, and this
// one too. 0 when there is none within `search_bytes`. Reads the file in
// small pieces, and keeps of each line only its first characters.
std::uint64_t split_offset(std::FILE* file, std::uint64_t from, std::uint64_t search_bytes = split_search_bytes);

}  // namespace korlix
