/*
 * Formats values for the tables with six decimals or with all digits, and counts in the
 * value_writer those that six decimals turn into zero. Counts from several writers can be merged
 * before the message is given.
 */
#include "table/output/value_text.hpp"

#include <charconv>
#include <cstring>
#include <string>

#include "table/run/messages.hpp"

namespace korlix {

std::size_t value_text_detail::write_six(value_writer& writer, double value, std::size_t series, char* out,
                                         double* shown) noexcept {
    double as_shown = 0;
    const std::size_t size = write_fixed_point(value, out, as_shown);
    // The count rises only when both tests before it hold, and only the first hit finds it at 0
    // and so records its series. 0.0000001 is counted; a true zero is not.
    if (as_shown == 0 && value != 0 && writer.hidden++ == 0) writer.first_hidden_series = series;
    if (shown != nullptr) *shown = as_shown;
    return size;
}

std::size_t value_text_detail::write_all(double value, char* out) noexcept {
    // to_chars adds no null at the end, so the caller must go by the returned length.
    return static_cast<std::size_t>(std::to_chars(out, out + value_max_chars, value).ptr - out);
}

std::size_t value_text_detail::write_any(value_writer& writer, double value, std::size_t series, char* out,
                                         double* shown) noexcept {
    if (writer.digits == value_digits::six) return write_six(writer, value, series, out, shown);
    if (shown != nullptr) *shown = value;
    return write_all(value, out);
}

void add_hidden_values(value_writer& into, const value_writer& other) noexcept {
    // Must come before the addition: `into` keeps its own first series if it has counted any
    // value.
    if (into.hidden == 0) into.first_hidden_series = other.first_hidden_series;
    into.hidden += other.hidden;
}

double value_as_written(const value_writer& writer, double value) noexcept {
    if (writer.digits == value_digits::all) return value;
    char text[fixed_point_max_chars];
    double shown = 0;
    // The text is thrown away and no writer's count changes, so asking for a value does not count
    // it as hidden.
    write_fixed_point(value, text, shown);
    return shown;
}

void report_hidden_values(const message_sink& messages, const value_writer& writer, std::string_view first_series) {
    if (writer.hidden == 0) return;
    say(messages, counted(writer.hidden, "value", "values") + " other than zero " +
                      (writer.hidden == 1 ? "was" : "were") + " written as 0.000000 (the first of " +
                      std::string(first_series) + "); --digits all writes every digit");
}

}  // namespace korlix
