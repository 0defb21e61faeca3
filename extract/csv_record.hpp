// korlix's CSV record: the label, a comma, the value with six decimals (or
// nothing when the value field held no number), and a line end.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "extract/line_reader.hpp"
#include "extract/number_rules.hpp"
#include "extract/scan_transient.hpp"

namespace korlix {

inline constexpr std::size_t csv_record_max_chars = max_line_chars + 1 + fixed_point_max_chars + 1;

// Writes the record into `out`, which holds csv_record_max_chars
// characters; returns its length. The label is at most 2047 characters.
std::size_t format_csv_record(std::string_view label, std::optional<double> value, char* out) noexcept;

// The same for a record of the scan, its value written from its digits
// where they tell the text at once.
std::size_t format_csv_record(const scan_record& record, char* out) noexcept;

}  // namespace korlix
