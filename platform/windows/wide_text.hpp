// UTF-8 to UTF-16 for the Windows calls that take wide strings, and back.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace korlix {

// The first call measures and the second fills. Empty text measures 0 and gives an empty string.
// With no flags set, bytes that are not UTF-8 become U+FFFD instead of failing.
inline std::wstring wide_from_utf8(std::string_view text) {
    const int size = static_cast<int>(text.size());
    const int wide_size = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wide_size);
    return wide;
}

// An unpaired surrogate becomes U+FFFD, so a file name holding one does not come back the same.
inline std::string utf8_from_wide(std::wstring_view wide) {
    const int size = static_cast<int>(wide.size());
    const int narrow_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(narrow_size > 0 ? narrow_size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), narrow_size, nullptr, nullptr);
    return text;
}

}  // namespace korlix
