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

}  // namespace korlix
