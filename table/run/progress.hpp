// A progress line on standard error while a run lasts longer than about a
// second and standard error is a terminal: bytes read, throughput, and a
// percentage when the size of the transient file is known. The line fits the
// terminal's width, so that it never wraps, and is cleared whole at the end.
// A library's caller hears of the progress through a report instead, which
// may stop the reading.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace korlix {

// Called on the reading thread with the bytes read so far and the file's
// size (0 when unknown): every report_every bytes and once at the end.
// Nonzero stops the reading: the next read finds the file's end.
struct progress_report {
    int (*report)(void* context, std::uint64_t bytes, std::uint64_t size) = nullptr;
    void* context = nullptr;
};

inline constexpr std::uint64_t report_every = 16u << 20;

struct progress_line {
    progress_report report;  // given: no line on the terminal
    std::uint64_t next_report = report_every;
    bool stopped = false;    // the report said stop
    bool shown = false;      // standard error is a terminal
    std::size_t on_screen = 0; // characters of the line now shown
    std::uint64_t size = 0;  // of the transient file; 0 when unknown
    std::uint64_t bytes = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point next;
};

// The line's text, at most `columns` - 1 characters (a terminal wraps when
// the last column is written); `columns` 0 when the width is unknown.
std::string progress_text(std::uint64_t bytes, double seconds, std::uint64_t size, int columns);

void start_progress(progress_line& progress, std::FILE* source, progress_report report = {});
// Counts bytes read; now and then rewrites the line.
void count_progress(progress_line& progress, std::size_t bytes);
// Clears the line; the report hears of the end.
void end_progress(progress_line& progress);

}  // namespace korlix
