/*
 * Keeps a count of the bytes read and shows it on one terminal line that is rewritten in place.
 * start_progress sets the clock and the first showing, count_progress is called after each read,
 * and end_progress wipes the line.
 */
#include "table/progress.hpp"

#include <string>

#include "platform/console.hpp"
#include "platform/open_files.hpp"

namespace korlix {

namespace {

constexpr auto first_showing = std::chrono::seconds(1);
constexpr auto between_showings = std::chrono::milliseconds(250);

std::string megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    return text;
}

}  // namespace

void start_progress(progress_line& progress, std::FILE* source) {
    progress.shown = is_terminal(stderr);
    // A size of 0 leaves out the percentage.
    if (!regular_file_size(source, progress.size)) progress.size = 0;
    progress.start = std::chrono::steady_clock::now();
    progress.next = progress.start + first_showing;
}

void count_progress(progress_line& progress, std::size_t bytes) {
    progress.bytes += bytes;
    if (!progress.shown) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < progress.next) return;
    progress.next = now + between_showings;
    // At least one second, since next starts at start plus first_showing, so the division below
    // never meets zero.
    const double seconds = std::chrono::duration<double>(now - progress.start).count();
    std::string line = "\rkorlix-table: " + megabytes(static_cast<double>(progress.bytes)) + " read, " +
                       megabytes(static_cast<double>(progress.bytes) / seconds) + "/s";
    // A file that grew since the start can pass its noted size; the percentage is then dropped.
    if (progress.size != 0 && progress.bytes <= progress.size) {
        line += ", " + std::to_string(progress.bytes * 100 / progress.size) + "%";
    }
    // Covers the end of a longer line before it, as when 100 MB/s drops to 99 MB/s.
    line += "   ";
    write_text(stderr, line);
    std::fflush(stderr);
    progress.written = true;
}

void end_progress(progress_line& progress) {
    if (!progress.written) return;
    write_text(stderr, "\r" + std::string(72, ' ') + "\r");
    std::fflush(stderr);
    progress.written = false;
}

}  // namespace korlix
