/*
 * Rewrites long absolute Windows paths by their prefix alone.
 */
#include "platform/long_paths.hpp"

#include <algorithm>

namespace korlix {

std::wstring long_path_form(std::wstring_view absolute) {
    std::wstring path(absolute);
    if (path.size() <= longest_plain_path) return path;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    // These prefixes also begin with two backslashes, so they must be ruled out before the share
    // test below.
    if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return path;
    if (path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

}  // namespace korlix
