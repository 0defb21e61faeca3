#include "platform/console.hpp"

#include <windows.h>

#include <string>

namespace korlix {

namespace {

HANDLE console_of(std::FILE* stream) { return GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE); }

// A console takes wide characters; a file or pipe takes the UTF-8 bytes.
bool write_to_console(std::FILE* stream, std::string_view text) {
    HANDLE console = console_of(stream);
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return false;
    const int size = static_cast<int>(text.size());
    const int wide_size = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wide_size);
    std::fflush(stream);
    DWORD written = 0;
    return WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0;
}

}  // namespace

int terminal_columns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO information{};
    if (!GetConsoleScreenBufferInfo(console_of(stream), &information)) return 0;
    return information.srWindow.Right - information.srWindow.Left + 1;
}

// Windows hands out handles, not the lowest free number: a closed standard
// stream has no handle, and no file opened later takes its place.
closed_streams guard_standard_streams() {
    const auto closed = [](DWORD which) {
        const HANDLE handle = GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    return {closed(STD_INPUT_HANDLE), closed(STD_OUTPUT_HANDLE), closed(STD_ERROR_HANDLE)};
}

void silence_standard_error() {
    std::fflush(stderr);
    // Messages reach stderr's stream (no console is behind it here).
    std::freopen("NUL", "w", stderr);
}

bool is_terminal(std::FILE* stream) {
    DWORD mode = 0;
    return GetConsoleMode(console_of(stream), &mode) != 0;
}

void write_text(std::FILE* stream, std::string_view text) {
    if ((stream == stdout || stream == stderr) && write_to_console(stream, text)) return;
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace korlix
