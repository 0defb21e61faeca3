// The messages korlix shows; "%s" stands for the file's path as typed.
#pragma once

namespace korlix {

inline constexpr const char* source_open_failed = "\nUnable to open file <%s>?!\n";
inline constexpr const char* target_open_failed = "\nUnable to open file <%s>. Maybe it's locked by another program?!\n";
inline constexpr const char* target_is_source = "\nUnable to open file <%s>. It is the source file?!\n";
inline constexpr const char* source_read_failed = "\nUnable to read file <%s>?!\n";
inline constexpr const char* target_write_failed = "\nUnable to write file <%s>?!\n";

}  // namespace korlix
