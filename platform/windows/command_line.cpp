/*
 * Turns the program's wide arguments into UTF-8 strings, in order, leaving out argv[0], the
 * program's own name.
 */
#include "platform/command_line.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace korlix {

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(utf8_from_wide(argv[i]));
    return arguments;
}

}  // namespace korlix
