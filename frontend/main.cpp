// korlix: pulls one time series out of a transient file and writes it as CSV.
#include <string>
#include <vector>

#include "frontend/run.hpp"
#include "platform/command_line.hpp"

#ifdef _WIN32

// Arguments come as wide strings so that every file name opens; they are
// kept as UTF-8 until they are opened or shown.
int wmain(int argc, wchar_t** argv) { return korlix::run(korlix::utf8_arguments(argc, argv)); }

#else

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return korlix::run(arguments);
}

#endif
