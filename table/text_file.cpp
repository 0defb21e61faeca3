/*
 * Turns the bytes of a text file into UTF-8. A byte order mark picks the way: UTF-16 of either
 * byte order is decoded here, unit by unit, and other text goes to utf8_from_file_text.
 * read_text_file adds the reading and the messages around this.
 */
#include "table/text_file.hpp"

#include <cstdint>

#include "platform/code_page.hpp"
#include "platform/open_files.hpp"
#include "table/messages.hpp"

namespace korlix {

namespace {

// The first byte tells the length and each further byte carries six bits: 0x20AC becomes E2 82 AC.
// The caller has already turned away surrogates.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool decode_utf16(std::string_view bytes, bool little_endian, std::string& text, std::string& problem) {
    if (bytes.size() % 2 != 0) {
        problem = "is UTF-16 with an odd number of bytes (cut off?)";
        return false;
    }
    const auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<std::uint32_t>(little_endian ? first | (second << 8) : (first << 8) | second);
    };
    text.clear();
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        std::uint32_t code = unit(at);
        // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The size test keeps a high surrogate at the very end from reading past the
        // bytes.
        if (code >= 0xD800 && code <= 0xDBFF && at + 2 < bytes.size()) {
            const std::uint32_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        // Joined pairs are 0x10000 or more by now, so what is caught here is a low surrogate
        // without a high one before it, or a high one without its low.
        if (code >= 0xD800 && code <= 0xDFFF) {
            problem = "is not valid UTF-16 (a lone surrogate)";
            return false;
        }
        append_utf8(text, code);
    }
    return true;
}

}  // namespace

bool decode_text_file(std::string bytes, std::string& text, std::string& problem) {
    const std::string_view view = bytes;
    if (view.starts_with("\xFF\xFE")) return decode_utf16(view.substr(2), true, text, problem);
    if (view.starts_with("\xFE\xFF")) return decode_utf16(view.substr(2), false, text, problem);
    // This test must follow the two marks above, since plain Latin text in UTF-16 has a zero byte
    // in every unit.
    if (view.find('\0') != std::string_view::npos) {
        problem = "holds NUL bytes: is it UTF-16 without a byte order mark? Save it as UTF-8";
        return false;
    }
    if (view.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    text = utf8_from_file_text(std::move(bytes));
    return true;
}

// Each `problem` text begins with a verb because it is put straight after the name. A failed read
// is reported as a file error, undecodable content as a usage error.
int read_text_file(std::string_view what, std::string_view argument, std::string& text) {
    std::string name = "the ";
    name += what;
    if (argument == "-") {
        name += " on standard input";
    } else {
        name += ' ';
        name += in_brackets(argument);
    }
    std::string bytes;
    if (!read_whole_file(argument, bytes)) return file_error("cannot read " + name + ": " + failure_reason());
    std::string problem;
    if (!decode_text_file(std::move(bytes), text, problem)) return usage_error(name + " " + problem);
    return table_done;
}

}  // namespace korlix
