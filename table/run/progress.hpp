// A progress line on standard error while a run lasts longer than about a
// second and standard error is a terminal: bytes read, throughput, and a
// percentage when the size of the transient file is known. The line fits the
// terminal's width, so that it never wraps, and is cleared whole at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace korlix {

struct progress_line {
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

void start_progress(progress_line& progress, std::FILE* source);
// Counts bytes read; now and then rewrites the line.
void count_progress(progress_line& progress, std::size_t bytes);
// Clears the line.
void end_progress(progress_line& progress);

}  // namespace korlix
