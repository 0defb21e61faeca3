// Reading a large transient file on several threads. The first thread
// reads from the file's start; helpers (one or more) take pieces from its
// end, the last piece first, each beginning at a line where a date or time
// pair begins, until they meet the first: it reads up to the lowest piece
// taken. No block and no step crosses such a line, so each piece can be
// read on its own and the results put together as one pass would have
// them. Each piece is a share of what lies between the first part and the
// lowest piece, so they meet about when all are done, however the work is
// shared out (a thread slowed by others, a part of the file denser than
// another, work the first thread does besides). When a piece cannot be kept
// (its results grow past their limit, a read fails), no piece is taken
// after it, and the first part reads on through it and the pieces below it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "extract/line_reader.hpp"
#include "table/run/progress.hpp"

namespace korlix {

// How a file was read: in one pass; in two parts; the second part stopped
// (the first read on through it); or cut short or written anew while it
// was read (the second part's results dropped: the read failed).
enum class part_reading { one_pass, two_parts, second_part_stopped, changed };

// Where a piece begins and ends in the file (UINT64_MAX: at its end, the
// last piece), and which helper reads it (0 to the helpers' count less
// one). The piece that ends where another begins lies before it.
struct piece_place {
    std::uint64_t start = 0;
    std::uint64_t end = UINT64_MAX;
    std::size_t helper = 0;
};

struct second_part_work {
    // Reads a piece of `size` bytes: the last one to the file's end, which
    // may grow meanwhile (its first line begins a pair; its lines are read
    // with the header's number width). Pieces are taken from the end of the
    // file to its start, each helper's one after the other, the helpers' side
    // by side: `read` is called on as many threads at once. False when the
    // piece's results cannot be kept; they are then dropped, and no piece is
    // taken after it.
    std::function<bool(byte_source piece, piece_place place, std::uint64_t size, std::int64_t width)> read;
    // Set once the first part is read; the second part's work may look at
    // it and stop early, since its results are not needed.
    std::atomic<bool> needless{false};
};

// How a file is shared out between the two threads.
struct part_sizes {
    std::uint64_t least_size = 64ull << 20;   // smaller files are read in one pass
    std::uint64_t least_piece = 256ull << 10;  // smaller pieces are left to the first thread
    unsigned threads = 2;                      // 1: every file in one pass; N: N - 1 helpers
};

// The threads a reading takes: `given` (--threads), or for 0 as many as
// pay: the machine's cores, at most eight (a summary in more pieces was
// slower on a machine of 15: the first part and each piece's own numbers
// take the rest), one on a machine of one core.
inline constexpr unsigned most_paying_threads = 8;
unsigned scan_threads(unsigned given);

// A reading in two parts, begun: the second thread may be reading its
// pieces already. Ending it before its first part is read (a run that stops
// early) tells the second thread its pieces are not needed and waits for it.
struct two_part_state;
struct two_part_reading {
    std::unique_ptr<two_part_state> state;
    two_part_reading();
    two_part_reading(const two_part_reading&) = delete;
    two_part_reading& operator=(const two_part_reading&) = delete;
    ~two_part_reading();
};

// Begins reading SOURCE, open as `source` from `argument` ("-": standard
// input): when the file is a regular file of at least `sizes.least_size`
// bytes and `sizes.threads` is 2 or more, the second thread starts on its
// last piece, with `second.read`;
// `second` lives until the reading ends.
void begin_two_parts(two_part_reading& reading, std::FILE* source, const std::string& argument, part_sizes sizes,
                     second_part_work& second);

// Reads the first part, from `whole` (the source's bytes from its start),
// with `first(bytes)`: the bytes up to where the pieces kept begin, or all
// of them when no helper started or none was kept. Then ends the reading.
// Returns two_parts when the first part ended where the pieces kept begin:
// the pieces from the file's end down to the first whose read returned
// false, those that begin at first_kept_piece or after; the first part read
// the rest. second_part_stopped when none is kept. Bytes of all parts are
// counted in `progress`.
part_reading read_first_part(two_part_reading& reading, byte_source whole, progress_line& progress,
                             const std::function<void(byte_source bytes)>& first);

// After a reading in two parts: where the pieces kept begin.
std::uint64_t first_kept_piece(const two_part_reading& reading);

// Both at once; where the pieces kept begin into `first_kept`.
part_reading read_in_two_parts(std::FILE* source, const std::string& argument, byte_source whole,
                               progress_line& progress, part_sizes sizes,
                               const std::function<void(byte_source bytes)>& first, second_part_work& second,
                               std::uint64_t& first_kept);

}  // namespace korlix
