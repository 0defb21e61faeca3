// korlix's extraction: pulls the series of one node or element number out of
// a transient file and writes it as CSV records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace korlix {

// Reads `transient` from where it stands to its end and writes one CSV record
// "label,value" to `csv` for every block of data type `type` in which
// `wanted` occurs. Neither file is closed or repositioned. The scan stops
// early when `csv` cannot be written; std::ferror on either file tells the
// caller whether reading or writing failed.
void extract_series(std::FILE* transient, std::FILE* csv, std::string_view type, std::int32_t wanted) noexcept;

// Reads up to `most` bytes of the transient file, as the scan's byte source
// does. After a failed read the file is not read again: what a retry might
// bring would follow a gap. 0 at the end of the file or after a failure.
std::size_t read_transient(std::FILE* transient, char* into, std::size_t most) noexcept;

}  // namespace korlix
