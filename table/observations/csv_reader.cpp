#include "table/observations/csv_reader.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace korlix {

namespace {

// Marks a field whose text went into `unquoted`: its view is set once the
// row is complete, as `unquoted` may move while it grows.
const char* const in_unquoted = "";

// A quoted field from its opening quote at `at`, to just past its closing
// quote. False with `error` set when the quote is not closed.
bool read_quoted(csv_cursor& cursor, csv_row& row, std::size_t line, std::string& error) {
    const std::string_view text = cursor.text;
    std::size_t& at = cursor.at;
    const std::size_t start = ++at;
    bool doubled = false;
    for (;; ++at) {
        at = std::min(text.find_first_of("\"\n", at), text.size());
        if (at >= text.size()) {
            error = "line " + std::to_string(line) + ": a quote is not closed";
            return false;
        }
        if (text[at] == '\n') {
            ++cursor.line;
            continue;
        }
        if (at + 1 < text.size() && text[at + 1] == '"') {
            doubled = true;
            ++at;
            continue;
        }
        break;
    }
    const std::string_view inside = text.substr(start, at - start);
    ++at;
    if (!doubled) {
        row.fields.push_back(inside);
        return true;
    }
    for (std::size_t i = 0; i < inside.size(); ++i) {
        row.unquoted += inside[i];
        if (inside[i] == '"') ++i;
    }
    row.unquoted_ends.push_back(row.unquoted.size());
    row.fields.emplace_back(in_unquoted, 0);
    return true;
}

// Bytes of a word below '-', the high bit of each such byte set: among
// them every comma, quote and line end.
constexpr std::uint64_t bytes_below_minus(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    return ~(((word & ~highs) + ones * (0x80 - '-')) | word) & highs;
}

// A row without quotes, its fields between the commas of its line, looked
// for eight bytes at a time; false, having read nothing, at a quote.
bool read_plain_row(csv_cursor& cursor, csv_row& row) {
    const char* const text_end = cursor.text.data() + cursor.text.size();
    const char* start = cursor.text.data() + cursor.at;
    const char* line_end = text_end;
    bool quote = false;
    // Takes the byte at `c`: false where the row ends or is no plain one.
    const auto goes_on = [&](const char* c) {
        switch (*c) {
        case ',': row.fields.emplace_back(start, static_cast<std::size_t>(c - start)), start = c + 1; return true;
        case '\n': line_end = c; return false;
        case '"': quote = true; return false;
        default: return true;
        }
    };
    for (const char* at = start; at < text_end && line_end == text_end; at += 8) {
        if (std::endian::native == std::endian::little && text_end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            for (std::uint64_t marked = bytes_below_minus(word); marked != 0 && goes_on(at + std::countr_zero(marked) / 8);
                 marked &= marked - 1) {
            }
        } else {
            for (const char* c = at; c < text_end && c < at + 8 && goes_on(c); ++c) {
            }
        }
        if (quote) {
            row.fields.clear();
            return false;
        }
    }
    const char* const end = line_end > start && line_end[-1] == '\r' ? line_end - 1 : line_end;
    row.fields.emplace_back(start, static_cast<std::size_t>(end - start));
    cursor.at = static_cast<std::size_t>(line_end - cursor.text.data()) + 1;
    ++cursor.line;
    return true;
}

}  // namespace

bool next_csv_row(csv_cursor& cursor, csv_row& row, std::size_t& line, std::string& error) {
    const std::string_view text = cursor.text;
    std::size_t& at = cursor.at;
    while (at < text.size()) {
        line = cursor.line;
        row.fields.clear();
        row.unquoted.clear();
        row.unquoted_ends.clear();
        if (read_plain_row(cursor, row)) {
            if (row.fields.size() != 1 || row.fields[0].find_first_not_of(" \t") != std::string_view::npos) return true;
            continue;
        }
        std::size_t line_end = std::min(text.find('\n', at), text.size());
        for (bool row_ended = false; !row_ended;) {
            if (at < text.size() && text[at] == '"') {
                if (!read_quoted(cursor, row, line, error)) return false;
                if (at < text.size() && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
                if (at < text.size() && text[at] != ',' && text[at] != '\n') {
                    error = "line " + std::to_string(cursor.line) + ": text after a closing quote";
                    return false;
                }
            } else {
                // To the next comma on the line, or to the line's end.
                const std::size_t start = at;
                if (line_end < at) line_end = std::min(text.find('\n', at), text.size());
                const void* comma = std::memchr(text.data() + at, ',', line_end - at);
                at = comma != nullptr ? static_cast<std::size_t>(static_cast<const char*>(comma) - text.data()) : line_end;
                std::size_t end = at;
                if (end > start && text[end - 1] == '\r' && (at >= text.size() || text[at] == '\n')) --end;
                row.fields.push_back(text.substr(start, end - start));
            }
            if (at >= text.size() || text[at] == '\n') {
                row_ended = true;
                ++cursor.line;
            }
            ++at;
        }
        if (!row.unquoted_ends.empty()) {
            std::size_t next = 0;
            std::size_t begin = 0;
            for (std::string_view& field : row.fields) {
                if (field.data() != in_unquoted) continue;
                const std::size_t end = row.unquoted_ends[next++];
                field = std::string_view(row.unquoted).substr(begin, end - begin);
                begin = end;
            }
        }
        const std::string_view first = row.fields[0];
        const bool blank = row.fields.size() == 1 && first.find_first_not_of(" \t") == std::string_view::npos;
        if (!blank) return true;
    }
    return false;
}

}  // namespace korlix
