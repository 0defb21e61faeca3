#include "table/scan/two_parts.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "extract/extract_series.hpp"
#include "platform/open_files.hpp"
#include "table/scan/piece_starts.hpp"

namespace korlix {

namespace {

// A piece a helper took: where it begins and ends (UINT64_MAX: at the
// file's end), and whether it is read yet, and kept.
struct piece_taken {
    enum class state { open, kept, dropped };
    std::uint64_t start = 0;
    std::uint64_t end = UINT64_MAX;
    state is = state::open;
    std::size_t helper = 0;   // which helper read it
    std::uint64_t bytes = 0;  // it read
};

// What the threads share: where the first part must stop, how far it has
// read, and the pieces taken, from the file's end down.
struct meeting {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t limit = UINT64_MAX;  // the first part reads below it: where the lowest piece taken begins
    std::uint64_t reserved = 0;        // the first part has read, or is reading, below it
    std::vector<piece_taken> pieces;   // in the order taken: each below the one before
    std::size_t helpers_running = 0;
    bool no_more = false;              // a piece was dropped: none is taken any more
};

// How much of what lies between the first part and the lowest piece a
// piece takes: a fourth with one helper, a fourth of each helper's share
// with several, so that pieces stay small enough for all to end together.
constexpr std::uint64_t pieces_per_gap = 4;

struct second_reading {
    std::FILE* file = nullptr;  // the source opened again, the helper's own
    std::size_t index = 0;      // among the helpers
    std::uint64_t size = 0;     // the file's, when the reading began
    std::int64_t width = 0;
    std::uint64_t least_piece = 0;
    std::uint64_t shares = pieces_per_gap;  // a piece is this share of the gap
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
    const bool kept = second.work->read(byte_source{read_piece, &second}, piece_place{start, end, second.index}, size,
                                        second.width) &&
                      std::ferror(second.file) == 0;
    // The first part reads a piece not kept again.
    if (!kept) second.bytes.fetch_sub(second.piece_read, std::memory_order_relaxed);
    if (kept) second.kept_heads.emplace_back(start, second.head);
    return kept;
}

// Where the next piece below `end` begins: a share of what lies between it
// and `reserved`, at least a step (where steps are longer than the share,
// the last step below); 0 when there is none to take.
std::uint64_t next_piece_start(second_reading& second, std::uint64_t end, std::uint64_t reserved) {
    // No piece taken yet: the last one, to the file's end.
    const std::uint64_t top = end == UINT64_MAX ? second.size : end;
    if (second.work->needless.load(std::memory_order_relaxed) || top <= reserved ||
        top - reserved < 2 * second.least_piece) {
        return 0;
    }
    std::uint64_t start = 0;
    for (std::uint64_t piece = std::max((top - reserved) / second.shares, second.least_piece);
         start == 0 && piece < top - reserved; piece *= 2) {
        start = split_offset(second.file, top - piece);
        if (start >= top) start = 0;
    }
    return start;
}

// Takes the piece [start, end) when the first part has not come so far and
// no other helper took a piece below `end` (the lowest piece's beginning
// when the helper looked) meanwhile: then `moved`, and the helper looks
// again below that one; `none` when no piece is taken, and none will be.
enum class taking { taken, moved, none };
taking take_piece(second_reading& second, std::uint64_t start, std::uint64_t end) {
    meeting& meet = *second.meet;
    const std::lock_guard lock(meet.mutex);
    if (meet.no_more || start == 0 || meet.reserved > start) return taking::none;
    if (meet.limit != end) return taking::moved;  // another helper took a piece below: look again below it
    meet.limit = start;
    meet.pieces.push_back(piece_taken{start, end, piece_taken::state::open, second.index, 0});
    return taking::taken;
}

// A helper: the piece it was given (`start`, to `end`; start 0: none),
// then pieces below the lowest taken while the first part has not come
// near, each a share of what lies between. A piece not kept ends the
// taking of pieces, for every helper.
void read_pieces(second_reading& second, std::uint64_t start, std::uint64_t end) {
    meeting& meet = *second.meet;
    for (;;) {
        if (start != 0) {
            const bool kept = read_one_piece(second, start, end);
            {
                const std::lock_guard lock(meet.mutex);
                for (piece_taken& piece : meet.pieces) {
                    if (piece.start != start) continue;
                    piece.is = kept ? piece_taken::state::kept : piece_taken::state::dropped;
                    piece.bytes = second.piece_read;
                }
                if (!kept) meet.no_more = true;
            }
            meet.changed.notify_all();
            if (!kept) return;
        }
        std::uint64_t reserved = 0;
        {
            const std::lock_guard lock(meet.mutex);
            if (meet.no_more) return;
            end = meet.limit;
            reserved = meet.reserved;
        }
        start = next_piece_start(second, end, reserved);
        const taking took = take_piece(second, start, end);
        if (took == taking::none) return;
        if (took == taking::moved) start = 0;
    }
}

// The first part's bytes: the source up to where the pieces kept begin;
// there it waits until every piece is read, and reads on through those not
// kept (and any below them).
struct first_reading {
    byte_source source;
    progress_line* progress = nullptr;
    std::vector<std::unique_ptr<second_reading>>* helpers = nullptr;
    meeting* meet = nullptr;
    std::uint64_t position = 0;
    std::uint64_t second_bytes_shown = 0;  // of the helpers', counted in the progress line
    bool at_pieces = false;                // stopped where the pieces kept begin
    std::uint64_t first_kept = UINT64_MAX; // where they begin
};

void show_second_part(first_reading& first) {
    std::uint64_t bytes = 0;
    for (const auto& helper : *first.helpers) bytes += helper->bytes.load(std::memory_order_relaxed);
    if (bytes >= first.second_bytes_shown) {
        count_progress(*first.progress, static_cast<std::size_t>(bytes - first.second_bytes_shown));
    } else {
        first.progress->bytes -= std::min(first.progress->bytes, first.second_bytes_shown - bytes);
    }
    first.second_bytes_shown = bytes;
}

// Where the pieces kept begin once every piece is read: those from the
// file's end down to the first not kept (UINT64_MAX: none). Pieces kept
// below it are read again by the first part, their bytes no longer counted.
std::uint64_t settle_pieces(first_reading& first) {
    meeting& meet = *first.meet;
    std::uint64_t kept_from = UINT64_MAX;
    bool dropped = false;
    for (const piece_taken& piece : meet.pieces) {
        dropped = dropped || piece.is != piece_taken::state::kept;
        if (!dropped) {
            kept_from = piece.start;
        } else if (piece.is == piece_taken::state::kept) {
            (*first.helpers)[piece.helper]->bytes.fetch_sub(piece.bytes, std::memory_order_relaxed);
        }
    }
    return kept_from;
}

std::size_t read_first_part(void* context, char* into, std::size_t most) {
    auto& first = *static_cast<first_reading*>(context);
    show_second_part(first);
    {
        meeting& meet = *first.meet;
        std::unique_lock lock(meet.mutex);
        while (first.position >= meet.limit) {
            const bool open = std::any_of(meet.pieces.begin(), meet.pieces.end(),
                                          [](const piece_taken& piece) { return piece.is == piece_taken::state::open; });
            if (open || meet.helpers_running != 0) {
                meet.changed.wait(lock);
                continue;
            }
            const std::uint64_t kept_from = settle_pieces(first);
            meet.no_more = true;
            if (kept_from <= first.position) {
                first.at_pieces = true;
                first.first_kept = kept_from;
                meet.reserved = meet.limit = kept_from;
                return 0;
            }
            meet.limit = kept_from;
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

// What a reading in parts holds while it lasts.
struct two_part_state {
    meeting meet;
    std::vector<std::unique_ptr<second_reading>> helpers;  // each with the source opened again
    std::uint64_t start = 0;  // of the last piece; 0 until the first helper finds it
    bool in_parts = false;    // the helpers started
    std::vector<std::thread> threads;
    std::uint64_t first_kept = UINT64_MAX;
};

unsigned scan_threads(unsigned given) {
    if (given != 0) return given;
    return std::clamp(std::thread::hardware_concurrency(), 1u, most_paying_threads);
}

two_part_reading::two_part_reading() : state(std::make_unique<two_part_state>()) {}

two_part_reading::~two_part_reading() {
    if (!state->helpers.empty()) state->helpers.front()->work->needless.store(true, std::memory_order_relaxed);
    for (std::thread& thread : state->threads) thread.join();
    for (const auto& helper : state->helpers) std::fclose(helper->file);
}

namespace {

// The helpers, each on the source opened again (as many as open, at most
// `count`), each reading `second`'s pieces of the file of `size` bytes.
void open_helpers(two_part_state& state, const std::string& argument, std::FILE* source, std::size_t count,
                  std::uint64_t size, std::int64_t width, std::uint64_t least_piece, second_part_work& second) {
    for (std::size_t i = 0; i < count; ++i) {
        std::FILE* const other = open_source(path_from_argument(argument));
        if (other == nullptr) break;
        if (!same_open_file(source, other)) {
            std::fclose(other);
            break;
        }
        auto helper = std::make_unique<second_reading>();
        helper->file = other;
        helper->index = state.helpers.size();
        helper->size = size;
        helper->width = width;
        helper->least_piece = least_piece;
        helper->work = &second;
        helper->meet = &state.meet;
        state.helpers.push_back(std::move(helper));
    }
}

void start_helpers(two_part_state& state) {
    state.meet.helpers_running = state.helpers.size();
    for (const auto& helper : state.helpers) {
        // The first helper reads the last piece when the first part found
        // it; else the helpers look for it further, while the first part
        // reads.
        try {
            state.threads.emplace_back([&state, &reading = *helper] {
                read_pieces(reading, reading.index == 0 ? state.start : 0, UINT64_MAX);
                {
                    const std::lock_guard lock(state.meet.mutex);
                    --state.meet.helpers_running;
                }
                state.meet.changed.notify_all();
            });
        } catch (const std::system_error&) {
            const std::lock_guard lock(state.meet.mutex);
            state.meet.helpers_running -= state.helpers.size() - state.threads.size();
            break;
        }
    }
}

}  // namespace

void begin_two_parts(two_part_reading& reading, std::FILE* source, const std::string& argument, part_sizes sizes,
                     second_part_work& second) {
    two_part_state& state = *reading.state;
    std::uint64_t size = 0;
    std::int64_t width = 0;
    std::uint64_t header_end = 0;
    if (sizes.threads < 2 || argument == "-" || !regular_file_size(source, size) || size < sizes.least_size) return;
    open_helpers(state, argument, source, sizes.threads - 1, size, width, sizes.least_piece, second);
    if (state.helpers.empty() || !read_header(state.helpers.front()->file, width, header_end)) {
        for (const auto& helper : state.helpers) std::fclose(helper->file);
        state.helpers.clear();
        return;
    }
    const std::uint64_t shares = std::max<std::uint64_t>(pieces_per_gap, 2 * state.helpers.size());
    for (const auto& helper : state.helpers) {
        helper->width = width;
        helper->shares = shares;
    }
    // The last piece: a share of the whole file, or, in a file of few
    // long steps, its second half; looked for here only a little way.
    std::FILE* const first_helper = state.helpers.front()->file;
    state.start = split_offset(first_helper, size - size / shares, quick_search_bytes);
    if (state.start == 0) state.start = split_offset(first_helper, size / 2, quick_search_bytes);
    state.in_parts = true;
    state.meet.reserved = header_end;  // the first part reads the header in any case
    if (state.start != 0) {
        state.meet.limit = state.start;
        state.meet.pieces.push_back(piece_taken{state.start, UINT64_MAX, piece_taken::state::open, 0, 0});
    }
    start_helpers(state);
    if (state.threads.empty()) {
        state.in_parts = false;  // read in one pass
        state.meet.limit = UINT64_MAX;
        state.meet.pieces.clear();
    }
}

part_reading read_first_part(two_part_reading& reading, byte_source whole, progress_line& progress,
                             const std::function<void(byte_source bytes)>& first) {
    two_part_state& state = *reading.state;
    if (!state.in_parts) {
        first(whole);
        return part_reading::one_pass;
    }
    first_reading reading_first{whole, &progress, &state.helpers, &state.meet, 0, 0, false, UINT64_MAX};
    first(byte_source{read_first_part, &reading_first});
    // The first part may end before the pieces (a read failed, the file
    // shrank): then their results are not wanted.
    state.helpers.front()->work->needless.store(true, std::memory_order_relaxed);
    {
        std::unique_lock lock(state.meet.mutex);
        state.meet.changed.wait(lock, [&] { return state.meet.helpers_running == 0; });
    }
    // Every byte the helpers read, counted before the reading ends.
    show_second_part(reading_first);
    if (reading_first.at_pieces) {
        state.first_kept = reading_first.first_kept;
        for (const auto& helper : state.helpers) {
            if (!pieces_still_there(*helper, state.first_kept)) return part_reading::changed;
        }
        return part_reading::two_parts;
    }
    return state.meet.pieces.empty() ? part_reading::one_pass : part_reading::second_part_stopped;
}

std::uint64_t first_kept_piece(const two_part_reading& reading) { return reading.state->first_kept; }

part_reading read_in_two_parts(std::FILE* source, const std::string& argument, byte_source whole,
                               progress_line& progress, part_sizes sizes,
                               const std::function<void(byte_source bytes)>& first, second_part_work& second,
                               std::uint64_t& first_kept) {
    two_part_reading reading;
    begin_two_parts(reading, source, argument, sizes, second);
    const part_reading how = read_first_part(reading, whole, progress, first);
    first_kept = first_kept_piece(reading);
    return how;
}

}  // namespace korlix
