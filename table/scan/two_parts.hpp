// Reading a large transient file on two threads. The first thread reads
// from the file's start; a second takes pieces from its end, the last piece
// first, each beginning at a line where a date or time pair begins, until
// the two meet: the first reads up to the lowest piece taken. No block and
// no step crosses such a line, so each piece can be read on its own and the
// results put together as one pass would have them. Each piece is a share
// of what lies between the two, so they meet about when both are done,
// however the work is shared out (a thread slowed by others, a part of the
// file denser than another, work the first thread does besides). When a
// piece cannot be kept (its results grow past their limit, a read fails),
// the second thread stops, and the first reads on through that piece.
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

struct second_part_work {
    // Reads a piece of `size` bytes: the last one to the file's end, which
    // may grow meanwhile (its first line begins a pair; its lines are read
    // with the header's number width). Pieces come from the end of the file
    // to its start. False when the piece's results cannot be kept; they are
    // then dropped, and no piece follows.
    std::function<bool(byte_source piece, std::uint64_t size, std::int64_t width)> read;
    // Set once the first part is read; the second part's work may look at
    // it and stop early, since its results are not needed.
    std::atomic<bool> needless{false};
};

// How a file is shared out between the two threads.
struct part_sizes {
    std::uint64_t least_size = 64ull << 20;   // smaller files are read in one pass
    std::uint64_t least_piece = 256ull << 10;  // smaller pieces are left to the first thread
    unsigned threads = 2;                      // 1: every file in one pass
};

// The threads a reading takes: `given` (--threads), or for 0 as many as
// pay: two, for the two parts, or one on a machine of one core.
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
// of them when the second thread did not start or kept none. Then ends the
// reading. Returns two_parts when the first part ended where the pieces
// kept begin (every piece whose read returned true is then kept, in the
// order read: the file's last first); second_part_stopped when none is
// kept. Bytes of both parts are counted in `progress`.
part_reading read_first_part(two_part_reading& reading, byte_source whole, progress_line& progress,
                             const std::function<void(byte_source bytes)>& first);

// Both at once.
part_reading read_in_two_parts(std::FILE* source, const std::string& argument, byte_source whole,
                               progress_line& progress, part_sizes sizes,
                               const std::function<void(byte_source bytes)>& first, second_part_work& second);

}  // namespace korlix
