// korlix's extraction: pulls the series of one node or element number out of
// a transient file and writes it as CSV records.
//
// The scan library's surface, listed in extract/surface.txt (frontend/,
// timeaxis/ and table/ include those headers of extract/ and no others):
//   extract_series.hpp    korlix's whole extraction, below: the records korlix
//                         writes for one series, exactly, in one pass.
//   scan_transient.hpp    the same scan for many series at once, records
//                         handed to a sink in file order; byte sources.
//   series_plan.hpp       the wanted series, made ready for the scan.
//   file_summary.hpp      what a file holds (--list), on the scan's line
//                         rules; number_set.hpp, the numbers it keeps.
//   line_reader.hpp       lines as the scan reads them (2047 characters at
//                         most, CR before LF dropped).
//   number_rules.hpp      the whole-number, floating-point and fixed-point
//                         rules, and what counts as white space.
//   csv_record.hpp        one CSV record as korlix writes it.
//   transient_format.hpp  the format's keywords and constants.
//   simd_level.hpp        the instruction sets of the bulk paths, and which
//                         this processor runs.
// Everything else here (the bulk paths per instruction set, the number
// fields, the whole-line reader) is the library's own.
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
