// Command-line text, the same on every platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korlix {

#ifdef _WIN32
// The arguments after the program's name, as UTF-8: Windows hands them over
// as wide strings, so that every file name arrives whole.
std::vector<std::string> utf8_arguments(int argc, wchar_t** argv);
#endif

// A data type argument as the bytes a transient file holds it in: on
// Windows the UTF-8 argument converted exactly to the ANSI code page, in
// which the simulation writes; elsewhere the bytes themselves. False when the
// code page cannot hold it exactly (no best-fit look-alikes).
bool data_type_bytes(std::string_view argument, std::string& bytes);

}  // namespace korlix
