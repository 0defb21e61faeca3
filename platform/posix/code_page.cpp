#include "platform/code_page.hpp"

namespace korlix {

// Transient files, command lines and other files are taken as the bytes
// they hold.
bool code_page_bytes(std::string_view text, std::string& bytes) {
    bytes.assign(text);
    return true;
}

std::string utf8_from_file_text(std::string bytes) { return bytes; }

bool file_text_is_utf8(std::string_view) noexcept { return true; }

std::string code_page_name() { return ""; }

}  // namespace korlix
