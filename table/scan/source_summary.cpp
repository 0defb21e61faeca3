#include "table/scan/source_summary.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "timeaxis/time_axis.hpp"

namespace korlix {

namespace {

bool label_reads(std::string_view label, bool is_date) { return read_step_time(label, is_date).has_value(); }

// The memory a summary's numbers take.
std::size_t number_bytes(const file_summary& summary) {
    std::size_t bytes = 0;
    for (const type_summary& type : summary.types) bytes += type.numbers.bytes;
    return bytes;
}

// The pieces of a summary read in parts, each summarized on its own (on as
// many threads as there are helpers). Each joins those after it in the
// file's order as soon as they are joined (from the last piece down: the
// piece that ends where they begin), so that numbers the pieces share count
// once within the limit on them; a piece read before the one after it
// waits.
struct joined_pieces {
    std::mutex mutex;
    file_summary later;  // the pieces joined, from the file's end
    std::uint64_t later_start = UINT64_MAX;
    std::size_t later_bytes = 0;
    std::map<std::uint64_t, std::pair<std::uint64_t, file_summary>> waiting;  // by start: end, summary
    std::size_t waiting_bytes = 0;
    std::size_t most = 0;  // numbers' bytes together; 0: no limit, for a piece either
};

// Room for a piece's numbers; false when there is none.
bool room_for_piece(joined_pieces& pieces, std::size_t& room) {
    const std::lock_guard lock(pieces.mutex);
    const std::size_t used = pieces.later_bytes + pieces.waiting_bytes;
    if (pieces.most != 0 && used >= pieces.most) return false;
    room = pieces.most == 0 ? 0 : pieces.most - used;
    return true;
}

// Adds a piece read, and joins what can be joined.
void add_piece(joined_pieces& pieces, piece_place place, file_summary&& read) {
    const std::lock_guard lock(pieces.mutex);
    pieces.waiting_bytes += number_bytes(read);
    pieces.waiting.emplace(place.start, std::pair{place.end, std::move(read)});
    for (;;) {
        const auto next = std::find_if(pieces.waiting.begin(), pieces.waiting.end(),
                                       [&](const auto& one) { return one.second.first == pieces.later_start; });
        if (next == pieces.waiting.end()) return;
        file_summary& joined = next->second.second;
        pieces.waiting_bytes -= number_bytes(joined);
        if (pieces.later_start != UINT64_MAX) merge_summary(joined, std::move(pieces.later));
        pieces.later = std::move(joined);
        pieces.later_bytes = number_bytes(pieces.later);
        pieces.later_start = next->first;
        pieces.waiting.erase(next);
    }
}

}  // namespace

part_reading summarize_source(std::FILE* source, const std::string& argument, source_reading& reading,
                              file_summary& summary, summary_split_settings settings, progress_report report) {
    const byte_source whole = start_source_reading(reading, source, report);
    joined_pieces pieces;
    // With several helpers, the limit is each one's.
    pieces.most = settings.most_second_part_bytes * (std::max(settings.threads, 2u) - 1);
    second_part_work second;
    second.read = [&, read_whole = summary.fortran.read_whole](byte_source piece, piece_place place, std::uint64_t,
                                                                std::int64_t width) {
        std::size_t room = 0;
        if (!room_for_piece(pieces, room)) return false;
        file_summary read;
        read.fortran.read_whole = read_whole;
        if (!summarize_part(piece, width, room, label_reads, read)) return false;
        add_piece(pieces, place, std::move(read));
        return true;
    };
    std::uint64_t first_kept = UINT64_MAX;
    const part_reading how = read_in_two_parts(
        source, argument, whole, reading.progress, part_sizes{settings.least_size, settings.least_piece, settings.threads},
        [&summary](byte_source bytes) { summarize_transient(bytes, label_reads, summary); }, second, first_kept);
    // The pieces kept are joined already: they end where the first part does.
    if (how == part_reading::two_parts && pieces.later_start == first_kept) merge_summary(summary, std::move(pieces.later));
    return how;
}

bool summarize_open_source(const run_state& run, const std::string& argument, std::FILE* source, file_summary& summary,
                           unsigned threads, bool* stopped) {
    source_reading reading;
    summary_split_settings split;
    split.threads = scan_threads(threads);
    const part_reading how = summarize_source(source, argument, reading, summary, split, run.progress);
    end_source_reading(reading);
    if (stopped != nullptr) *stopped = reading.progress.stopped;
    return transient_was_read(run.messages, source, argument, reading.failure, how == part_reading::changed) &&
           !reading.progress.stopped;
}

}  // namespace korlix
