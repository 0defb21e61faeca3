/*
 * Builds one record in the caller's buffer by appending each part at the running size; no
 * terminating NUL is written.
 */
#include "extract/csv_record.hpp"

#include <algorithm>

namespace korlix {

std::size_t format_csv_record(std::string_view label, std::optional<double> value, char* out) noexcept {
    // Clipped, so that a longer label cannot run past csv_record_max_chars.
    std::size_t size = label.copy(out, std::min(label.size(), max_line_chars));
    out[size++] = ',';
    if (value) size += write_fixed_point(*value, out + size);
    out[size++] = '\n';
    return size;
}

std::size_t format_csv_record(const scan_record& record, char* out) noexcept {
    std::size_t size = record.label.copy(out, std::min(record.label.size(), max_line_chars));
    out[size++] = ',';
    size += write_record_value(record, out + size);
    out[size++] = '\n';
    return size;
}

}  // namespace korlix
