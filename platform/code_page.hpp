// The encoding transient files are written in: on Windows the ANSI code
// page, in which simulations write their keywords and labels; elsewhere the
// bytes as they are. The programs hold text as UTF-8 and convert at the edge.
#pragma once

#include <string>
#include <string_view>

namespace korlix {

// `text` (UTF-8) in the transient file's encoding, exactly: false when the
// code page cannot hold a character (no best-fit look-alikes).
bool code_page_bytes(std::string_view text, std::string& bytes);

// A file's text as UTF-8: as it is when it is valid UTF-8, otherwise read in
// the code page (on POSIX: as it is).
std::string utf8_from_file_text(std::string bytes);

// True when utf8_from_file_text leaves `bytes` as they are.
bool file_text_is_utf8(std::string_view bytes) noexcept;

// The code page's name for messages ("code page 1252"); empty on POSIX.
std::string code_page_name();

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text) noexcept;

// Where `text` stops being well-formed UTF-8: its size when it is.
std::size_t first_not_utf8(std::string_view text) noexcept;

}  // namespace korlix
