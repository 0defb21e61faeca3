// korlix-table: many time series out of one transient file, in one pass.
#include <string>
#include <vector>

#include "platform/command_line.hpp"
#include "table/run_table.hpp"

#ifdef _WIN32

int wmain(int argc, wchar_t** argv) { return korlix::run_table(korlix::utf8_arguments(argc, argv)); }

#else

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return korlix::run_table(arguments);
}

#endif
