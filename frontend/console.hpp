// Texts for the user, on standard output.
#pragma once

#include <string_view>

namespace korlix {

// Writes UTF-8 text to standard output. A line end becomes the platform's
// text line end; a Windows console shows every character, whatever its code
// page.
void write_console(std::string_view text);

// Writes `message` with `path` in place of its "%s".
void write_message(std::string_view message, std::string_view path);

}  // namespace korlix
