#include "support/reference_scan.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "support/reference_lines.hpp"

namespace korlix::testing {

namespace {

// Whole number: strtoll reads white space, sign and digits; its own
// saturation, clamped to 32 bits, is the rule's.
std::optional<std::int32_t> whole(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin) return std::nullopt;
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Floating point: strtod on the white space and the characters a decimal
// number can hold, so that it sees no "inf", "nan" or hexadecimal.
std::optional<double> floating(const char* text) {
    std::string candidate;
    while (*text != '\0' && std::strchr(" \t\n\r\v\f", *text) != nullptr) candidate += *text++;
    while (*text != '\0' && std::strchr("0123456789.eE+-", *text) != nullptr) candidate += *text++;
    char* end = nullptr;
    const double value = std::strtod(candidate.c_str(), &end);
    if (end == candidate.c_str()) return std::nullopt;
    return value;
}

std::string fixed(double value) {
    char text[400];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

}  // namespace

std::string reference_scan(std::string_view transient, std::string_view type_text, std::int32_t wanted) {
    const std::vector<std::string> lines = reference_lines(transient);
    const std::string type(type_text);
    std::string csv;
    if (lines.size() < 7) return csv;

    // c_str() ends each line's text at its first NUL, as a C string would.
    const char* line7 = lines[6].c_str();
    long long width = 6;
    if (std::strncmp(line7, "NUM", 3) == 0) width = std::max(0, whole(line7 + 3).value_or(0));

    std::string label;
    std::size_t next = 7;
    while (next < lines.size()) {
        const char* line = lines[next++].c_str();
        if (std::strncmp(line, "DATUM", 5) == 0) {
            if (next == lines.size()) break;
            std::string date = std::string(lines[next++].c_str()).substr(0, 10);
            label = date.substr(0, date.find('\n'));
        } else if (std::strncmp(line, "ZEIT", 4) == 0) {
            if (next == lines.size()) break;
            const std::optional<double> time = floating(lines[next++].c_str());
            label = time ? fixed(*time) : "";
        } else if (std::strncmp(line, type.c_str(), 4) == 0) {
            // The block, up to its first line that does not begin with a
            // number: that line is tested again as any other.
            bool block_open = true;
            while (block_open && next < lines.size()) {
                const std::string text = lines[next].c_str();
                if (!whole(text)) break;
                ++next;
                for (long long pair = 0; pair < 5; ++pair) {
                    const long long first = pair * (width + 10);
                    if (first >= static_cast<long long>(text.size())) break;
                    const std::optional<std::int32_t> number = whole(text.substr(first, width));
                    if (!number) break;
                    if (*number == wanted) {
                        const long long value_first = first + width;
                        const char* value_text =
                            value_first < static_cast<long long>(text.size()) ? text.c_str() + value_first : "";
                        // A value field of white space alone holds no number.
                        const std::string field = std::string(value_text).substr(0, 10);
                        const bool blank = std::all_of(field.begin(), field.end(), [](char c) {
                            return std::isspace(static_cast<unsigned char>(c)) != 0;
                        });
                        const std::optional<double> value = blank ? std::nullopt : floating(value_text);
                        csv += label + "," + (value ? fixed(*value) : "") + "\n";
                        block_open = false;
                        break;
                    }
                }
            }
        }
    }
    return csv;
}

}  // namespace korlix::testing
