#include "table/source_summary.hpp"

#include <algorithm>
#include <atomic>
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

std::size_t read_stream(void* context, char* into, std::size_t most) {
    return read_transient(static_cast<std::FILE*>(context), into, most);
}

// The number width from the header's seventh line; false when the file has
// fewer lines.
bool header_width(std::FILE* file, std::int64_t& width) {
    auto reader = std::make_unique<line_reader>();
    start_reading(*reader, byte_source{read_stream, file});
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
// one too. 0 when there is none near.
std::uint64_t split_offset(std::FILE* file, std::uint64_t from) {
    if (!seek_to(file, from)) return 0;
    std::vector<char> bytes(split_search_bytes);
    const std::size_t got = read_transient(file, bytes.data(), bytes.size());
    const std::string_view text(bytes.data(), got);
    std::size_t start = text.find('\n');
    if (start == std::string_view::npos) return 0;
    ++start;
    std::size_t before_start = std::string_view::npos;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) return 0;
        const std::string_view line = text.substr(start, end + 1 - start);
        if (before_start != std::string_view::npos) {
            const std::string_view before = text.substr(before_start, start - before_start);
            if (before.size() <= short_line_bytes && !begins_pair(before) && begins_pair(line)) return from + start;
        }
        before_start = start;
        start = end + 1;
    }
    return 0;
}

struct second_part {
    std::FILE* file = nullptr;
    file_summary summary;
    bool whole = false;                    // read to its end within its limit
    std::atomic<std::uint64_t> bytes{0};   // read so far, for the progress line
};

std::size_t read_second_part(void* context, char* into, std::size_t most) {
    auto& second = *static_cast<second_part*>(context);
    const std::size_t got = read_transient(second.file, into, most);
    second.bytes.fetch_add(got, std::memory_order_relaxed);
    return got;
}

// The first part's bytes: the source up to the split; there it waits for
// the second part, and reads on past the split when that stopped early.
struct first_part {
    byte_source source;
    progress_line* progress = nullptr;
    second_part* second = nullptr;
    std::thread* thread = nullptr;
    std::uint64_t position = 0;
    std::uint64_t split = 0;
    std::uint64_t second_bytes_shown = 0;  // of the second part's, counted in the progress line
    bool alone = false;                    // reading on past the split
    bool at_split = false;                 // stopped at the split, the second part whole
};

void show_second_part(first_part& first) {
    const std::uint64_t bytes = first.second->bytes.load(std::memory_order_relaxed);
    count_progress(*first.progress, static_cast<std::size_t>(bytes - first.second_bytes_shown));
    first.second_bytes_shown = bytes;
}

std::size_t read_first_part(void* context, char* into, std::size_t most) {
    auto& first = *static_cast<first_part*>(context);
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

summary_reading summarize_source(std::FILE* source, const std::string& argument, source_reading& reading,
                                 file_summary& summary, split_settings settings) {
    const byte_source whole = start_source_reading(reading, source);
    std::uint64_t size = 0;
    std::FILE* other = nullptr;
    std::int64_t width = 0;
    std::uint64_t split = 0;
    if (argument != "-" && regular_file_size(source, size) && size >= settings.least_size &&
        (other = open_source(path_from_argument(argument))) != nullptr && same_open_file(source, other) &&
        header_width(other, width)) {
        split = split_offset(other, size / 2);
    }
    second_part second;
    second.file = other;
    std::thread thread;
    if (split != 0 && seek_to(other, split)) {
        try {
            thread = std::thread([&second, width, most = settings.most_second_part_bytes] {
                second.whole = summarize_part(byte_source{read_second_part, &second}, width, most, second.summary) &&
                               std::ferror(second.file) == 0;
                if (!second.whole) second.summary = file_summary();
            });
        } catch (const std::system_error&) {
            split = 0;
        }
    } else {
        split = 0;
    }
    if (split == 0) {
        if (other != nullptr) std::fclose(other);
        summarize_transient(whole, summary);
        return summary_reading::one_pass;
    }
    first_part first{whole, &reading.progress, &second, &thread, 0, split, 0, false, false};
    summarize_transient(byte_source{read_first_part, &first}, summary);
    if (thread.joinable()) thread.join();
    std::fclose(other);
    if (!first.at_split) return summary_reading::second_part_stopped;
    merge_summary(summary, std::move(second.summary));
    return summary_reading::two_parts;
}

}  // namespace korlix
