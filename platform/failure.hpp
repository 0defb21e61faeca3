// Why the last call of the platform library failed, kept for
// failure_reason(), and what each system's part gives the shared part.
// Within the platform library only.
#pragma once

#include <cstdio>
#include <string>

namespace korlix {

// `error_number`: errno's number for it, where it has one.
void remember_failure(std::string reason, int error_number = 0);
// The C library's words for errno.
void remember_errno();
// The operating system's words for its last error (errno on POSIX,
// GetLastError on Windows).
void remember_system_error();

// Sends the rest of `from` to the end of `out` (both flushed) within the
// system where it can; false when it did not send all of it, and both
// files then stand where the rest begins.
bool send_to_end(std::FILE* from, std::FILE* out);

inline constexpr const char* folder_reason = "it is a folder";
inline constexpr const char* device_reason = "it is a device, not a file";
inline constexpr const char* terminal_reason = "standard input is a terminal, not a file";

}  // namespace korlix
