#include "table/scan/piece_starts.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include "extract/extract_series.hpp"
#include "extract/line_reader.hpp"
#include "extract/transient_format.hpp"
#include "platform/open_files.hpp"

namespace korlix {

namespace {

// The line before a piece's beginning is one line for the line reader: far
// shorter than the longest line it hands out whole.
constexpr std::size_t short_line_bytes = 1024;

// The header is a few lines: read in small pieces, so that only the first
// pages of the line reader's block are touched.
std::size_t read_header_piece(void* context, char* into, std::size_t most) {
    constexpr std::size_t piece_bytes = 16 * 1024;
    return read_transient(static_cast<std::FILE*>(context), into, std::min(most, piece_bytes));
}

}  // namespace

bool read_header(std::FILE* file, std::int64_t& width, std::uint64_t& end) {
    const auto reader = std::make_unique_for_overwrite<line_reader>();
    start_reading(*reader, byte_source{read_header_piece, file});
    std::string_view line;
    end = 0;
    for (int i = 0; i < header_lines; ++i) {
        if (!next_line(*reader, line)) return false;
        end += line.size();
    }
    width = read_number_width(line);
    return true;
}

namespace {

bool begins_pair(std::string_view line) {
    return begins_with_keyword(line, date_keyword, date_keyword.size()) ||
           begins_with_keyword(line, time_keyword, time_keyword.size());
}

}  // namespace

std::uint64_t split_offset(std::FILE* file, std::uint64_t from, std::uint64_t search_bytes) {
    if (!seek_to(file, from)) return 0;
    char piece[64 * 1024];
    char head[8];                    // the line's first characters, its line end among them when short
    std::size_t head_size = 0;
    std::uint64_t line_start = 0;    // 0 until the first line end
    bool before_may_precede = false; // the line before is short and begins no pair
    for (std::uint64_t at = from; at < from + search_bytes;) {
        const std::size_t got = read_transient(file, piece, sizeof piece);
        if (got == 0) return 0;
        for (std::size_t i = 0; i < got;) {
            const char* const end = static_cast<const char*>(std::memchr(piece + i, '\n', got - i));
            const std::size_t stop = end == nullptr ? got : static_cast<std::size_t>(end - piece) + 1;
            if (line_start != 0) {
                const std::size_t take = std::min(stop - i, std::size(head) - head_size);
                std::memcpy(head + head_size, piece + i, take);
                head_size += take;
            }
            i = stop;
            if (end == nullptr) break;
            const std::uint64_t next_start = at + stop;
            if (line_start != 0) {
                const bool pair = begins_pair(std::string_view(head, head_size));
                if (pair && before_may_precede) return line_start;
                before_may_precede = !pair && next_start - line_start <= short_line_bytes;
            }
            line_start = next_start;
            head_size = 0;
        }
        at += got;
    }
    return 0;
}

}  // namespace korlix
