#include "table/scan/two_parts.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "extract/extract_series.hpp"
#include "extract/transient_format.hpp"
#include "platform/open_files.hpp"

namespace korlix {

namespace {

// How far past the middle a line where a pair begins is looked for.
constexpr std::size_t split_search_bytes = 4u << 20;
// The line before the split is one line for the line reader: far shorter
// than the longest line it hands out whole.
constexpr std::size_t short_line_bytes = 1024;

// The header is a few lines: read in small pieces, so that only the first
// pages of the line reader's block are touched.
std::size_t read_header_piece(void* context, char* into, std::size_t most) {
    constexpr std::size_t piece_bytes = 16 * 1024;
    return read_transient(static_cast<std::FILE*>(context), into, std::min(most, piece_bytes));
}

// The number width from the header's seventh line; false when the file has
// fewer lines.
bool header_width(std::FILE* file, std::int64_t& width) {
    const auto reader = std::make_unique_for_overwrite<line_reader>();
    start_reading(*reader, byte_source{read_header_piece, file});
    std::string_view line;
    for (int i = 0; i < header_lines; ++i) {
        if (!next_line(*reader, line)) return false;
    }
    width = read_number_width(line);
    return true;
}

bool begins_pair(std::string_view line) {
    return begins_with_keyword(line, date_keyword, date_keyword.size()) ||
           begins_with_keyword(line, time_keyword, time_keyword.size());
}

// The offset of a line at or after `from` where a date or time pair begins,
// and that the line before cannot have taken as its label: that line is
// short and begins no pair, so it is read as a line of its own, and this
// one too. 0 when there is none near. Reads the file in small pieces, and
// keeps of each line only its first characters.
std::uint64_t split_offset(std::FILE* file, std::uint64_t from) {
    if (!seek_to(file, from)) return 0;
    char piece[64 * 1024];
    char head[8];                    // the line's first characters, its line end among them when short
    std::size_t head_size = 0;
    std::uint64_t line_start = 0;    // 0 until the first line end
    bool before_may_precede = false; // the line before is short and begins no pair
    for (std::uint64_t at = from; at < from + split_search_bytes;) {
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

struct second_reading {
    std::FILE* file = nullptr;
    bool whole = false;                   // read to its end, its results kept
    std::atomic<std::uint64_t> bytes{0};  // read so far, for the progress line
};

std::size_t read_second_part(void* context, char* into, std::size_t most) {
    auto& second = *static_cast<second_reading*>(context);
    const std::size_t got = read_transient(second.file, into, most);
    second.bytes.fetch_add(got, std::memory_order_relaxed);
    return got;
}

// The first part's bytes: the source up to the split; there it waits for
// the second part, and reads on past the split when that was not kept.
struct first_reading {
    byte_source source;
    progress_line* progress = nullptr;
    second_reading* second = nullptr;
    std::thread* thread = nullptr;
    std::uint64_t position = 0;
    std::uint64_t split = 0;
    std::uint64_t second_bytes_shown = 0;  // of the second part's, counted in the progress line
    bool alone = false;                    // reading on past the split
    bool at_split = false;                 // stopped at the split, the second part kept
};

void show_second_part(first_reading& first) {
    const std::uint64_t bytes = first.second->bytes.load(std::memory_order_relaxed);
    count_progress(*first.progress, static_cast<std::size_t>(bytes - first.second_bytes_shown));
    first.second_bytes_shown = bytes;
}

std::size_t read_first_part(void* context, char* into, std::size_t most) {
    auto& first = *static_cast<first_reading*>(context);
    if (!first.alone) {
        if (first.position == first.split) {
            first.thread->join();
            show_second_part(first);
            if (first.second->whole) {
                first.at_split = true;
                return 0;
            }
            // Its bytes are read again here.
            first.progress->bytes -= std::min(first.progress->bytes, first.second_bytes_shown);
            first.alone = true;
        } else {
            show_second_part(first);
            most = static_cast<std::size_t>(std::min<std::uint64_t>(most, first.split - first.position));
        }
    }
    const std::size_t got = first.source.read(first.source.context, into, most);
    first.position += got;
    return got;
}

}  // namespace

part_reading read_in_two_parts(std::FILE* source, const std::string& argument, byte_source whole,
                               progress_line& progress, std::uint64_t least_size,
                               const std::function<void(byte_source bytes)>& first, second_part_work& second) {
    std::uint64_t size = 0;
    std::FILE* other = nullptr;
    std::int64_t width = 0;
    std::uint64_t split = 0;
    if (argument != "-" && regular_file_size(source, size) && size >= least_size &&
        (other = open_source(path_from_argument(argument))) != nullptr && same_open_file(source, other) &&
        header_width(other, width)) {
        split = split_offset(other, size / 2);
    }
    second_reading reading;
    reading.file = other;
    std::thread thread;
    if (split != 0 && seek_to(other, split)) {
        try {
            thread = std::thread([&reading, &second, width, part_size = size - split] {
                reading.whole = second.read(byte_source{read_second_part, &reading}, part_size, width) &&
                                std::ferror(reading.file) == 0;
            });
        } catch (const std::system_error&) {
            split = 0;
        }
    } else {
        split = 0;
    }
    if (split == 0) {
        if (other != nullptr) std::fclose(other);
        first(whole);
        return part_reading::one_pass;
    }
    first_reading reading_first{whole, &progress, &reading, &thread, 0, split, 0, false, false};
    first(byte_source{read_first_part, &reading_first});
    // The first part may end before the split (a read failed, the file
    // shrank): then the second part's results are not wanted.
    second.needless.store(true, std::memory_order_relaxed);
    if (thread.joinable()) thread.join();
    std::fclose(other);
    return reading_first.at_split ? part_reading::two_parts : part_reading::second_part_stopped;
}

}  // namespace korlix
