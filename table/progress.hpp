// A progress line on standard error while a run lasts longer than about a
// second and standard error is a terminal: bytes read, throughput, and a
// percentage when the size of the transient file is known.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace korlix {

struct progress_line {
    bool shown = false;      // standard error is a terminal
    bool written = false;    // a line is on the screen
    std::uint64_t size = 0;  // of the transient file; 0 when unknown
    std::uint64_t bytes = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point next;
};

void start_progress(progress_line& progress, std::FILE* source);
// Counts bytes read; now and then rewrites the line.
void count_progress(progress_line& progress, std::size_t bytes);
// Clears the line.
void end_progress(progress_line& progress);

}  // namespace korlix
