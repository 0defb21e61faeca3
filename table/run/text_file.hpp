// The files korlix-table reads besides the transient file (series files,
// observation files), as UTF-8 text: a byte order mark is dropped, UTF-16
// with a byte order mark (as PowerShell writes it) is read as such, and
// other text is UTF-8 when it is valid UTF-8, else the ANSI code page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/open_files.hpp"
#include "table/run/run_state.hpp"

namespace korlix {

// `bytes` as UTF-8 text. False, with `problem` set, when it cannot be text:
// UTF-16 that is cut or broken, or NUL bytes without a byte order mark.
bool decode_text_file(std::string bytes, std::string& text, std::string& problem);

// Reads the file (standard input for "-"), `what` naming it in messages
// ("series file"). Returns table_done, or the exit status after a message.
int read_text_file(run_state& run, std::string_view what, std::string_view argument, std::string& text);

// A text file read into a block with room to spare after it.
struct text_in_block {
    file_in_block file;
    std::string decoded;     // the text when decoding changed its bytes
    bool is_decoded = false;
    std::size_t skipped = 0;  // otherwise, the block's bytes before the text (a byte order mark)
};

// The same for bytes given in memory (a library's caller's), named
// `argument` in messages: decoded and checked as a file's.
int take_given_text(const message_sink& messages, std::string_view what, std::string_view argument,
                    std::string_view bytes, std::size_t (*room)(std::size_t size), text_in_block& text);

// The text, as UTF-8.
std::string_view text_of(const text_in_block& text);

// The same, into `text`, with room for `room(size)` bytes after the file's
// `size` bytes in its block.
int read_text_file(run_state& run, std::string_view what, std::string_view argument, std::size_t (*room)(std::size_t size),
                   text_in_block& text);

}  // namespace korlix
