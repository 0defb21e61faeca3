// The transient-file scan: one pass that follows the date or time label,
// finds the wanted numbers in the blocks of their data types and hands one
// record per series and block to a sink.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "extract/line_reader.hpp"
#include "extract/number_rules.hpp"
#include "extract/series_plan.hpp"
#include "extract/simd_level.hpp"

namespace korlix {

struct scan_record {
    std::uint32_t series;        // index in the list of wanted series
    // The step in full (step_text): a date pair's whole second line, of
    // which the label is the first ten characters (the rest may hold the
    // time of day), without its line end; for a time pair, the label.
    std::uint32_t step_size;
    std::string_view label;      // the date or time of the step
    std::uint64_t label_pairs;   // date and time pairs read before the record
    bool date_label;             // the label came from a date pair (else a time pair, or none)
    bool has_value;              // false when the value field holds no number
    bool plain;                  // the value is `decimal` (as simulations write values); else `other_value`
    plain_decimal decimal;
    double other_value;
};

// The record's step in full, as the file writes it: its date and time of day.
inline std::string_view step_text(const scan_record& record) noexcept {
    return std::string_view(record.label.data(), record.step_size);
}

// The record's value; empty when the value field holds no number.
inline std::optional<double> record_value(const scan_record& record) noexcept {
    if (!record.has_value) return std::nullopt;
    return record.plain ? plain_decimal_value(record.decimal) : record.other_value;
}

// The value's text as korlix writes it: six decimals, "inf" or "-inf";
// nothing when the value field holds no number. `out` holds
// fixed_point_max_chars characters; returns the count written.
inline std::size_t write_record_value(const scan_record& record, char* out) noexcept {
    if (!record.has_value) return 0;
    if (record.plain) {
        if (const std::size_t size = write_plain_fixed_point(record.decimal, out)) return size;
    }
    return write_fixed_point(*record_value(record), out);
}

// Where the records go, in file order. `take` returns false when it could
// not keep a record; the scan then stops.
struct record_sink {
    bool (*take)(void* context, const scan_record& record);
    void* context;
};

// Reads `transient` to its end (or until the sink refuses a record), with
// the bulk paths of `level`, which must be supported. Returns the date and
// time pairs read.
std::uint64_t scan_transient(byte_source transient, const series_plan& plan, scan_scratch scratch, record_sink sink,
                             simd_level level) noexcept;

// The same for a part of a transient file that begins with a line where a
// date or time pair begins (no block and no step reaches across such a
// line), read with the number width of the file's header. Its records
// count label pairs from the part's start.
std::uint64_t scan_transient_part(byte_source part, std::int64_t width, const series_plan& plan, scan_scratch scratch,
                                  record_sink sink, simd_level level) noexcept;

}  // namespace korlix
