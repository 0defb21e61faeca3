// Texts for the user on standard output or standard error.
#pragma once

#include <cstdio>
#include <string_view>

namespace korlix {

// Writes UTF-8 text to `stream` (stdout or stderr). A line end becomes the
// platform's text line end; a Windows console shows every character, whatever
// its code page.
void write_text(std::FILE* stream, std::string_view text);

// True when `stream` (stdout or stderr) is a terminal or console window.
bool is_terminal(std::FILE* stream);

// The width of the terminal or console window behind `stream` in
// characters; 0 when it is none or its width is unknown.
int terminal_columns(std::FILE* stream);

// Which standard streams the process was started without.
struct closed_streams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Finds the standard streams that are closed and, where the system would
// hand their numbers to the next file opened, puts the null device in their
// place, so that no file takes the place of standard output and receives
// what is meant for it.
closed_streams guard_standard_streams();

// Sends what is written to standard error from now on to the null device:
// for a run whose standard error is a file it must never write into.
void silence_standard_error();

}  // namespace korlix
