// korlix: pulls one time series out of a transient file and writes it as CSV.
#include <string>
#include <vector>

#include "frontend/run.hpp"

#ifdef _WIN32
#include <windows.h>

namespace {

std::string convert_argument(const wchar_t* argument, UINT code_page) {
    const int size = WideCharToMultiByte(code_page, 0, argument, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(code_page, 0, argument, -1, text.data(), size, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

}  // namespace

// Paths come as wide strings so that every file name opens; they are kept as
// UTF-8 until they are opened or shown. The data type is compared with the
// bytes of the transient file, which the simulation writes in the ANSI code
// page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const bool is_type = argc == 5 && i == 2;
        arguments.push_back(convert_argument(argv[i], is_type ? CP_ACP : CP_UTF8));
    }
    return korlix::run(arguments);
}

#else

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return korlix::run(arguments);
}

#endif
