/*
 * Forwards data type conversion to code_page_bytes, and checks UTF-8 by decoding one character at
 * a time, so that text is valid exactly when the scan reaches its end.
 */
#include "platform/code_page.hpp"

#include <cstdint>

#include "platform/command_line.hpp"

namespace korlix {

bool data_type_bytes(std::string_view argument, std::string& bytes) { return code_page_bytes(argument, bytes); }

std::size_t first_not_utf8(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        // The smallest code this length may carry: C0 80 decodes to 0, below 0x80, so it is
        // refused as overlong.
        std::uint32_t lowest = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, lowest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, lowest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, lowest = 0x10000;
        } else {
            // 0x80 to 0xBF only continue a character, and 0xF8 upwards never occur.
            return at;
        }
        // Keeps the loop below inside the text; a character cut short is reported at its lead
        // byte.
        if (at + length > text.size()) return at;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return at;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return at;
        at += length;
    }
    return text.size();
}

bool is_valid_utf8(std::string_view text) noexcept { return first_not_utf8(text) == text.size(); }

}  // namespace korlix
