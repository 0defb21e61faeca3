// Long paths on Windows: a path of 248 characters or more opens only in the
// extended form, which begins with backslash, backslash, question mark,
// backslash, and which the file system takes as it stands.
#pragma once

#include <string>
#include <string_view>

namespace korlix {

inline constexpr std::size_t longest_plain_path = 247;

// The form of an absolute path (as GetFullPathNameW gives it) that opens
// whatever its length: unchanged when short or already in an extended or
// device form ("\\?\...", "\\.\..."); "\\?\" put before a drive path;
// "\\?\UNC\" in place of the "\\" of "\\server\share\...". Forward
// slashes become backslashes, which the extended form needs.
std::wstring long_path_form(std::wstring_view absolute);

}  // namespace korlix
