#include "platform/command_line.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace korlix {

namespace {

std::string narrow(std::wstring_view wide, UINT code_page, DWORD flags, BOOL* used_default) {
    const int size = static_cast<int>(wide.size());
    const int narrow_size = WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, nullptr, used_default);
    std::string text(static_cast<std::size_t>(narrow_size > 0 ? narrow_size : 0), '\0');
    WideCharToMultiByte(code_page, flags, wide.data(), size, text.data(), narrow_size, nullptr, used_default);
    return text;
}

}  // namespace

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(narrow(argv[i], CP_UTF8, 0, nullptr));
    return arguments;
}

// The simulation writes its keywords in the ANSI code page. A character that
// the code page cannot hold would otherwise turn into a look-alike ("O" for
// "Ω") or "?", and match blocks of another type.
bool data_type_bytes(std::string_view argument, std::string& bytes) {
    const std::wstring wide = wide_from_utf8(argument);
    const UINT code_page = GetACP();
    if (code_page == CP_UTF8) {
        bytes.assign(argument);
        return true;
    }
    BOOL used_default = FALSE;
    bytes = narrow(wide, code_page, WC_NO_BEST_FIT_CHARS, &used_default);
    return used_default == FALSE;
}

}  // namespace korlix
