/*
 * Sends text to a Windows console as UTF-16 and otherwise as bytes through stdout; write_message
 * puts the path in first, then takes the same route.
 */
#include "frontend/console.hpp"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace korlix {

namespace {

#ifdef _WIN32
bool write_wide_to_console(std::string_view text) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, so redirected output goes to fwrite instead.
    if (out == INVALID_HANDLE_VALUE || !GetConsoleMode(out, &mode)) return false;
    const int size = static_cast<int>(text.size());
    const int wide_size = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wide_size);
    // WriteConsoleW bypasses the stdio buffer, so text already waiting there must go out first to
    // keep its order.
    std::fflush(stdout);
    DWORD written = 0;
    return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
}
#endif

}  // namespace

void write_console(std::string_view text) {
#ifdef _WIN32
    if (write_wide_to_console(text)) return;
#endif
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void write_message(std::string_view message, std::string_view path) {
    std::string text(message);
    // Only the first "%s" is replaced; a '%' in the path stays plain text.
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
    write_console(text);
}

}  // namespace korlix
