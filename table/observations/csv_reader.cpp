#include "table/observations/csv_reader.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#endif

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

// Where 16 bytes hold a comma, and where a line end or a quote: a bit a
// byte, the first byte's lowest.
struct block_marks {
    std::uint32_t commas;
    std::uint32_t stops;
};

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
block_marks marks_of(const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const auto equal = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    return {static_cast<std::uint32_t>(_mm_movemask_epi8(equal(','))),
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(equal('\n'), equal('"'))))};
}
#else
block_marks marks_of(const char* at) {
    block_marks marks{0, 0};
    for (int i = 0; i < 16; ++i) {
        marks.commas |= static_cast<std::uint32_t>(at[i] == ',') << i;
        marks.stops |= static_cast<std::uint32_t>(at[i] == '\n' || at[i] == '"') << i;
    }
    return marks;
}
#endif

// The fields of a row without quotes, between the commas of its line,
// looked for 16 bytes at a time, from `start`: `take(field)` for each, and
// the line's end (its LF, or the text's end) returned; nullptr, having
// taken some fields perhaps, at a quote, or when `take` returns false.
template <typename Take>
const char* unquoted_row_fields(const char* start, const char* const text_end, Take take) {
    const char* stop = nullptr;  // the first line end or quote
    const char* at = start;
    for (; text_end - at >= 16; at += 16) {
        block_marks marks = marks_of(at);
        if (marks.stops != 0) marks.commas &= (marks.stops & (~marks.stops + 1)) - 1;
        for (; marks.commas != 0; marks.commas &= marks.commas - 1) {
            const char* const comma = at + std::countr_zero(marks.commas);
            if (!take(std::string_view(start, static_cast<std::size_t>(comma - start)))) return nullptr;
            start = comma + 1;
        }
        if (marks.stops != 0) {
            stop = at + std::countr_zero(marks.stops);
            break;
        }
    }
    for (; stop == nullptr && at < text_end; ++at) {
        if (*at == ',') {
            if (!take(std::string_view(start, static_cast<std::size_t>(at - start)))) return nullptr;
            start = at + 1;
        } else if (*at == '\n' || *at == '"') {
            stop = at;
        }
    }
    if (stop != nullptr && *stop == '"') return nullptr;
    const char* const line_end = stop != nullptr ? stop : text_end;
    const char* const end = line_end > start && line_end[-1] == '\r' ? line_end - 1 : line_end;
    if (!take(std::string_view(start, static_cast<std::size_t>(end - start)))) return nullptr;
    return line_end;
}

// A row without quotes into `row`; false, having read nothing, at a quote.
bool read_unquoted_row(csv_cursor& cursor, csv_row& row) {
    const char* const line_end =
        unquoted_row_fields(cursor.text.data() + cursor.at, cursor.text.data() + cursor.text.size(), [&](std::string_view field) {
            row.fields.push_back(field);
            return true;
        });
    if (line_end == nullptr) {
        row.fields.clear();
        return false;
    }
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
        if (read_unquoted_row(cursor, row)) {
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

std::size_t next_unquoted_row(csv_cursor& cursor, std::span<std::string_view> fields) {
    if (cursor.at >= cursor.text.size()) return 0;
    std::size_t count = 0;
    const char* const line_end =
        unquoted_row_fields(cursor.text.data() + cursor.at, cursor.text.data() + cursor.text.size(), [&](std::string_view field) {
            if (count == fields.size()) return false;
            fields[count++] = field;
            return true;
        });
    if (line_end == nullptr) return 0;
    cursor.at = static_cast<std::size_t>(line_end - cursor.text.data()) + 1;
    ++cursor.line;
    return count;
}

}  // namespace korlix
