#include "table/scan/two_parts.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "extract/extract_series.hpp"
#include "extract/transient_format.hpp"
#include "platform/open_files.hpp"

namespace korlix {

namespace {

// How far past a place a line where a pair begins is looked for; the first
// thread looks only a little way for the last piece's beginning, before
// it starts reading, and leaves the rest to the second.
constexpr std::size_t split_search_bytes = 4u << 20;
constexpr std::size_t quick_search_bytes = 64u << 10;
// The line before a piece's beginning is one line for the line reader: far
// shorter than the longest line it hands out whole.
constexpr std::size_t short_line_bytes = 1024;

// The header is a few lines: read in small pieces, so that only the first
// pages of the line reader's block are touched.
std::size_t read_header_piece(void* context, char* into, std::size_t most) {
    constexpr std::size_t piece_bytes = 16 * 1024;
    return read_transient(static_cast<std::FILE*>(context), into, std::min(most, piece_bytes));
}

// The number width from the header's seventh line, and where the header
// ends; false when the file has fewer lines.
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

bool begins_pair(std::string_view line) {
    return begins_with_keyword(line, date_keyword, date_keyword.size()) ||
           begins_with_keyword(line, time_keyword, time_keyword.size());
}

// The offset of a line at or after `from` where a date or time pair begins,
// and that the line before cannot have taken as its label: that line is
// short and begins no pair, so it is read as a line of its own, and this
// one too. 0 when there is none near. Reads the file in small pieces, and
// keeps of each line only its first characters.
std::uint64_t split_offset(std::FILE* file, std::uint64_t from, std::uint64_t search_bytes = split_search_bytes) {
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

// What the two threads share: where the first part must stop, and how far
// it has read.
struct meeting {
    std::mutex mutex;
    std::condition_variable piece_ended;
    std::uint64_t limit = UINT64_MAX;  // the first part reads below it: where the lowest piece taken begins
    std::uint64_t reserved = 0;        // the first part has read, or is reading, below it
    bool piece_open = false;           // the piece at `limit` is being read
    bool piece_taken = false;          // a piece was taken, kept or not
    bool pieces_done = false;          // the second thread reads no more
};

// How much of what lies between the two parts a piece takes.
constexpr std::uint64_t pieces_per_gap = 4;

struct second_reading {
    std::FILE* file = nullptr;
    std::uint64_t size = 0;  // the file's, when the reading began
    std::int64_t width = 0;
    std::uint64_t least_piece = 0;
    second_part_work* work = nullptr;
    meeting* meet = nullptr;
    std::uint64_t piece_left = 0;         // bytes of the piece not yet read; UINT64_MAX: to the end
    std::uint64_t piece_read = 0;         // bytes of the piece read
    std::atomic<std::uint64_t> bytes{0};  // of the pieces read so far, for the progress line
    // The first bytes of the piece being read, and of each piece kept with
    // where it begins: read again at the end, they tell a file that was cut
    // short or written anew while it was read.
    std::string head;
    std::vector<std::pair<std::uint64_t, std::string>> kept_heads;
};

constexpr std::size_t head_bytes = 256;

// None once the first part does not want them (it ended before the pieces,
// or the run stopped before its scan): a piece of gigabytes is not read on
// for nothing.
std::size_t read_piece(void* context, char* into, std::size_t most) {
    auto& second = *static_cast<second_reading*>(context);
    most = static_cast<std::size_t>(std::min<std::uint64_t>(most, second.piece_left));
    if (most == 0 || second.work->needless.load(std::memory_order_relaxed)) return 0;
    const std::size_t got = read_transient(second.file, into, most);
    if (second.head.size() < head_bytes) second.head.append(into, std::min(got, head_bytes - second.head.size()));
    if (second.piece_left != UINT64_MAX) second.piece_left -= got;
    second.piece_read += got;
    second.bytes.fetch_add(got, std::memory_order_relaxed);
    return got;
}

// Reads the piece from `start` to `end` (UINT64_MAX: to the file's end),
// which the first part has left alone; false when it is not kept.
bool read_one_piece(second_reading& second, std::uint64_t start, std::uint64_t end) {
    if (!seek_to(second.file, start)) return false;
    second.piece_left = end == UINT64_MAX ? UINT64_MAX : end - start;
    second.piece_read = 0;
    second.head.clear();
    const std::uint64_t size = (end == UINT64_MAX ? second.size : end) - start;
    const bool kept = second.work->read(byte_source{read_piece, &second}, size, second.width) &&
                      std::ferror(second.file) == 0;
    // The first part reads a piece not kept again.
    if (!kept) second.bytes.fetch_sub(second.piece_read, std::memory_order_relaxed);
    if (kept) second.kept_heads.emplace_back(start, second.head);
    return kept;
}

// The second thread: the last piece, taken before it started at `start`,
// then pieces below it while the first part has not come near, each a
// share of what lies between.
void read_pieces(second_reading& second, std::uint64_t start) {
    meeting& meet = *second.meet;
    if (start == 0) {
        // Not found near at once: looked for here while the first part
        // reads, and taken if that has not come so far.
        start = split_offset(second.file, second.size - second.size / pieces_per_gap);
        if (start == 0) start = split_offset(second.file, second.size / 2);
        const std::lock_guard lock(meet.mutex);
        if (start == 0 || meet.reserved > start) return;
        meet.limit = start;
        meet.piece_open = true;
        meet.piece_taken = true;
    }
    std::uint64_t end = UINT64_MAX;
    for (;;) {
        const bool kept = read_one_piece(second, start, end);
        {
            const std::lock_guard lock(meet.mutex);
            meet.piece_open = false;
            if (!kept) meet.limit = end;
        }
        meet.piece_ended.notify_all();
        if (!kept) return;
        end = start;
        std::uint64_t reserved = 0;
        {
            const std::lock_guard lock(meet.mutex);
            reserved = meet.reserved;
        }
        if (second.work->needless.load(std::memory_order_relaxed) || end <= reserved ||
            end - reserved < 2 * second.least_piece) {
            return;
        }
        // A piece holds at least a step: where steps are longer than the
        // share, it takes the last step below.
        start = 0;
        for (std::uint64_t piece = std::max((end - reserved) / pieces_per_gap, second.least_piece);
             start == 0 && piece < end - reserved; piece *= 2) {
            start = split_offset(second.file, end - piece);
            if (start >= end) start = 0;
        }
        if (start == 0) return;
        const std::lock_guard lock(meet.mutex);
        if (meet.reserved > start) return;
        meet.limit = start;
        meet.piece_open = true;
    }
}

// The first part's bytes: the source up to where the lowest piece taken
// begins; there it waits for that piece, and reads on through it when it
// was not kept.
struct first_reading {
    byte_source source;
    progress_line* progress = nullptr;
    second_reading* second = nullptr;
    meeting* meet = nullptr;
    std::uint64_t position = 0;
    std::uint64_t second_bytes_shown = 0;  // of the second part's, counted in the progress line
    bool at_pieces = false;                // stopped where the pieces kept begin
};

void show_second_part(first_reading& first) {
    const std::uint64_t bytes = first.second->bytes.load(std::memory_order_relaxed);
    if (bytes >= first.second_bytes_shown) {
        count_progress(*first.progress, static_cast<std::size_t>(bytes - first.second_bytes_shown));
    } else {
        first.progress->bytes -= std::min(first.progress->bytes, first.second_bytes_shown - bytes);
    }
    first.second_bytes_shown = bytes;
}

std::size_t read_first_part(void* context, char* into, std::size_t most) {
    auto& first = *static_cast<first_reading*>(context);
    show_second_part(first);
    {
        meeting& meet = *first.meet;
        std::unique_lock lock(meet.mutex);
        while (first.position >= meet.limit) {
            if (!meet.piece_open) {
                first.at_pieces = true;
                meet.reserved = meet.limit;
                return 0;
            }
            meet.piece_ended.wait(lock);
        }
        most = static_cast<std::size_t>(std::min<std::uint64_t>(most, meet.limit - first.position));
        meet.reserved = std::max(meet.reserved, first.position + most);
    }
    const std::size_t got = first.source.read(first.source.context, into, most);
    first.position += got;
    return got;
}

// Whether each piece kept begins as it did when it was read: a file cut
// short or written anew meanwhile (the simulation's next run) would give
// the first part's rows of one file and the pieces' of another.
bool pieces_still_there(second_reading& second, std::uint64_t first_kept) {
    std::string now;
    for (const auto& [start, head] : second.kept_heads) {
        if (start < first_kept) continue;
        now.assign(head.size(), '\0');
        if (!seek_to(second.file, start) || read_transient(second.file, now.data(), now.size()) != now.size() ||
            now != head) {
            return false;
        }
    }
    return true;
}

}  // namespace

// What a reading in two parts holds while it lasts.
struct two_part_state {
    meeting meet;
    second_reading reading;
    std::FILE* other = nullptr;  // the source opened again, for the second thread
    std::uint64_t start = 0;     // of the last piece; 0 until the second thread finds it
    bool two_parts = false;      // the second thread started
    std::thread thread;
};

unsigned scan_threads(unsigned given) {
    if (given != 0) return given;
    return std::thread::hardware_concurrency() == 1 ? 1 : 2;
}

two_part_reading::two_part_reading() : state(std::make_unique<two_part_state>()) {}

two_part_reading::~two_part_reading() {
    if (state->thread.joinable()) {
        state->reading.work->needless.store(true, std::memory_order_relaxed);
        state->thread.join();
    }
    if (state->other != nullptr) std::fclose(state->other);
}

void begin_two_parts(two_part_reading& reading, std::FILE* source, const std::string& argument, part_sizes sizes,
                     second_part_work& second) {
    two_part_state& state = *reading.state;
    std::uint64_t size = 0;
    std::int64_t width = 0;
    std::uint64_t header_end = 0;
    std::FILE*& other = state.other;
    // The last piece: a share of the whole file, or, in a file of few
    // long steps, its second half; looked for here only a little way.
    if (sizes.threads < 2 || argument == "-" || !regular_file_size(source, size) || size < sizes.least_size ||
        (other = open_source(path_from_argument(argument))) == nullptr || !same_open_file(source, other) ||
        !read_header(other, width, header_end)) {
        return;
    }
    state.start = split_offset(other, size - size / pieces_per_gap, quick_search_bytes);
    if (state.start == 0) state.start = split_offset(other, size / 2, quick_search_bytes);
    state.two_parts = true;
    state.meet.reserved = header_end;  // the first part reads the header in any case
    second_reading& pieces = state.reading;
    pieces.file = other;
    pieces.size = size;
    pieces.width = width;
    pieces.least_piece = sizes.least_piece;
    pieces.work = &second;
    pieces.meet = &state.meet;
    if (state.start != 0) {
        state.meet.limit = state.start;
        state.meet.piece_open = true;
        state.meet.piece_taken = true;
    }
    try {
        state.thread = std::thread([&state, start = state.start] {
            read_pieces(state.reading, start);
            {
                const std::lock_guard lock(state.meet.mutex);
                state.meet.pieces_done = true;
            }
            state.meet.piece_ended.notify_all();
        });
    } catch (const std::system_error&) {
        state.two_parts = false;  // read in one pass
    }
}

part_reading read_first_part(two_part_reading& reading, byte_source whole, progress_line& progress,
                             const std::function<void(byte_source bytes)>& first) {
    two_part_state& state = *reading.state;
    if (!state.two_parts) {
        first(whole);
        return part_reading::one_pass;
    }
    first_reading reading_first{whole, &progress, &state.reading, &state.meet, 0, 0, false};
    first(byte_source{read_first_part, &reading_first});
    // The first part may end before the pieces (a read failed, the file
    // shrank): then their results are not wanted.
    state.reading.work->needless.store(true, std::memory_order_relaxed);
    {
        std::unique_lock lock(state.meet.mutex);
        state.meet.piece_ended.wait(lock, [&] { return state.meet.pieces_done; });
    }
    // Every byte the second thread read, counted before the reading ends.
    show_second_part(reading_first);
    if (reading_first.at_pieces) {
        return pieces_still_there(state.reading, state.meet.limit) ? part_reading::two_parts : part_reading::changed;
    }
    return state.meet.piece_taken ? part_reading::second_part_stopped : part_reading::one_pass;
}

part_reading read_in_two_parts(std::FILE* source, const std::string& argument, byte_source whole,
                               progress_line& progress, part_sizes sizes,
                               const std::function<void(byte_source bytes)>& first, second_part_work& second) {
    two_part_reading reading;
    begin_two_parts(reading, source, argument, sizes, second);
    return read_first_part(reading, whole, progress, first);
}

}  // namespace korlix
