// UTF-8 to UTF-16 for the Windows calls that take wide strings.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace korlix {

inline std::wstring wide_from_utf8(std::string_view text) {
    const int size = static_cast<int>(text.size());
    const int wide_size = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), wide_size);
    return wide;
}

}  // namespace korlix
