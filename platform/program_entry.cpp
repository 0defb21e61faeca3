/*
 * Drops the program's name from the system's arguments, passes the rest to program_main and
 * returns its result as exit status.
 */
#include "platform/program_entry.hpp"

#include <string>
#include <vector>

#include "platform/command_line.hpp"

#ifdef _WIN32

int wmain(int argc, wchar_t** argv) { return korlix::program_main(korlix::utf8_arguments(argc, argv)); }

#else

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return korlix::program_main(arguments);
}

#endif
