/*
 * Counts the bytes a run reads and tells of them in one of two ways: by calling the caller's
 * report, or by rewriting one line on standard error. start_progress chooses between them and sets
 * the clock, count_progress follows each read, and end_progress makes the last report and blanks
 * the line. The state lies in the caller's progress_line, whose on_screen tells each rewrite how
 * much the one before left behind.
 */
#include "table/run/progress.hpp"

#include <algorithm>

#include "platform/console.hpp"
#include "platform/open_files.hpp"

namespace korlix {

namespace {

constexpr auto first_showing = std::chrono::seconds(1);
constexpr auto between_showings = std::chrono::milliseconds(250);
// A terminal whose width is unknown is taken to be this wide.
constexpr int assumed_columns = 80;

std::string megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    return text;
}

}  // namespace

std::string progress_text(std::uint64_t bytes, double seconds, std::uint64_t size, int columns) {
    // 80 columns leave room for 79 characters; a width of 1 leaves none, and the text comes out
    // empty.
    const std::size_t room = static_cast<std::size_t>(std::max(columns > 0 ? columns : assumed_columns, 1) - 1);
    const std::string read = megabytes(static_cast<double>(bytes));
    const std::string rate = seconds > 0 ? megabytes(static_cast<double>(bytes) / seconds) + "/s" : "";
    // Rounded down, so 100% appears only once the whole size is read. A file that has grown past
    // its size gets no percentage.
    const std::string percent = size != 0 && bytes <= size ? std::to_string(bytes * 100 / size) + "%" : "";
    const auto joined = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const std::string& part : parts) {
            if (part.empty()) continue;
            if (!text.empty()) text += ", ";
            text += part;
        }
        return text;
    };
    // From the whole line to the least that says something.
    const std::string forms[] = {
        "korlix-table: " + joined({read + " read", rate, percent}),
        joined({read + " read", rate, percent}),
        joined({read, percent}),
        percent.empty() ? read : percent,
    };
    // 50,000,000 of 200,000,000 bytes after 2 seconds give "korlix-table: 50 MB read, 25 MB/s,
    // 25%", 38 characters. With 30 columns the room is 29, and the second form is taken, without
    // the program's name.
    for (const std::string& form : forms) {
        if (form.size() <= room) return form;
    }
    return forms[3].substr(0, room);
}

void start_progress(progress_line& progress, std::FILE* source, progress_report report) {
    progress.report = report;
    progress.shown = report.report == nullptr && is_terminal(stderr);
    if (!regular_file_size(source, progress.size)) progress.size = 0;
    progress.start = std::chrono::steady_clock::now();
    progress.next = progress.start + first_showing;
}

void count_progress(progress_line& progress, std::size_t bytes) {
    progress.bytes += bytes;
    if (progress.report.report != nullptr && progress.bytes >= progress.next_report && !progress.stopped) {
        // Counted from the bytes now read, so one large read that passes several thresholds makes
        // one report.
        progress.next_report = progress.bytes + report_every;
        progress.stopped = progress.report.report(progress.report.context, progress.bytes, progress.size) != 0;
    }
    if (!progress.shown) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < progress.next) return;
    progress.next = now + between_showings;
    const double seconds = std::chrono::duration<double>(now - progress.start).count();
    const int columns = terminal_columns(stderr);
    std::string text = progress_text(progress.bytes, seconds, progress.size, columns);
    // Blanks over what is left of a longer line before, within the width.
    const std::size_t length = text.size();
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : length;
    // A line of 30 characters after one of 38, on 80 columns, gets 8 blanks. On a terminal made
    // narrower meanwhile, the blanks stop at the new width.
    const std::size_t covered = std::max(length, std::min(progress.on_screen, room));
    text.append(covered - length, ' ');
    write_text(stderr, "\r" + text);
    std::fflush(stderr);
    progress.on_screen = covered;
}

// A report that has asked to stop is not called again, not even for the end.
void end_progress(progress_line& progress) {
    if (progress.report.report != nullptr && !progress.stopped) {
        progress.stopped = progress.report.report(progress.report.context, progress.bytes, progress.size) != 0;
    }
    if (progress.on_screen == 0) return;
    // The two extra characters are the carriage returns: the first goes to the line's start, the
    // last back there after the blanks.
    std::string blank(progress.on_screen + 2, ' ');
    blank.front() = blank.back() = '\r';
    write_text(stderr, blank);
    std::fflush(stderr);
    progress.on_screen = 0;
}

}  // namespace korlix
