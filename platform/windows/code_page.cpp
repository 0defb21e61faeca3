#include "platform/code_page.hpp"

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

// The simulation writes its keywords in the ANSI code page. A character that
// the code page cannot hold would otherwise turn into a look-alike ("O" for
// "Ω") or "?", and match blocks of another type.
bool code_page_bytes(std::string_view text, std::string& bytes) {
    const UINT code_page = GetACP();
    if (code_page == CP_UTF8) {
        bytes.assign(text);
        return true;
    }
    BOOL used_default = FALSE;
    bytes = narrow(wide_from_utf8(text), code_page, WC_NO_BEST_FIT_CHARS, &used_default);
    return used_default == FALSE;
}

bool file_text_is_utf8(std::string_view bytes) noexcept { return is_valid_utf8(bytes); }

std::string utf8_from_file_text(std::string bytes) {
    if (file_text_is_utf8(bytes)) return bytes;
    const int size = static_cast<int>(bytes.size());
    const int wide_size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size > 0 ? wide_size : 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), wide_size);
    return utf8_from_wide(wide);
}

std::string code_page_name() { return "code page " + std::to_string(GetACP()); }

}  // namespace korlix
