/*
 * Turns the bytes of an input file, or of a caller's memory, into UTF-8 text or a message saying
 * why they cannot be text. Both the string readers and the block readers go through decode_text,
 * which reports its result as either a decoded string or a count of leading bytes to pass over, so
 * that text which is UTF-8 already is not copied to a second buffer. The block readers keep the
 * raw bytes and the result side by side, and text_of picks the right one afterwards. Read failures
 * end in file_error, text that is refused in usage_error.
 */
#include "table/run/text_file.hpp"

#include <algorithm>

#include <cstdint>
#include <cstring>

#include "platform/code_page.hpp"
#include "platform/large_block.hpp"
#include "platform/open_files.hpp"
#include "table/run/input_files.hpp"
#include "table/run/messages.hpp"

namespace korlix {

namespace {

// Picks one to four bytes by the size of the code: 0x20AC is below 0x10000, so it becomes E2 82
// AC. Surrogates and codes above 0x10FFFF are not checked for here; decode_utf16 refuses the first
// and cannot form the second.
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
    // An even size is what lets unit() read the byte at `at + 1` without a check of its own.
    if (bytes.size() % 2 != 0) {
        problem = "is UTF-16 with an odd number of bytes (cut off?)";
        return false;
    }
    // The casts to unsigned char matter: where char is signed, a byte of 0x80 or more would
    // otherwise widen to a negative number and spoil the unit.
    const auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<std::uint32_t>(little_endian ? first | (second << 8) : (first << 8) | second);
    };
    text.clear();
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        std::uint32_t code = unit(at);
        // A high surrogate in the last unit has nothing to pair with; the size test keeps unit()
        // within the bytes and leaves the surrogate for the check below.
        if (code >= 0xD800 && code <= 0xDBFF && at + 2 < bytes.size()) {
            const std::uint32_t low = unit(at + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra step of `at` passes over the low half, which would otherwise
                // be read again as a lone surrogate.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        // A joined pair is 0x10000 or more by now, so what is still in this range is a high half
        // without its low one, or a low half that came first.
        if (code >= 0xD800 && code <= 0xDFFF) {
            problem = "is not valid UTF-16 (a lone surrogate)";
            return false;
        }
        append_utf8(text, code);
    }
    return true;
}

// Lines that end with CR alone, as classic Mac OS wrote them: read as
// lines of LF, they would be one line.
bool ends_lines_with_cr_alone(std::string_view text, std::string& problem) {
    const std::size_t cr = text.find('\r');
    // A single CR as the very last byte is let through, since the text is one line either way, and
    // one LF anywhere is enough to pass: "a\rb" is refused, "a\r" and "a\rb\n" are not.
    if (cr == std::string_view::npos || cr + 1 == text.size() || text.find('\n') != std::string_view::npos) return false;
    problem = "ends its lines with CR alone (as classic Mac OS did): save it with LF or CR LF line ends";
    return true;
}

// The text of `bytes`: `decoded` when `is_decoded`, otherwise the bytes
// past the first `skipped` (a byte order mark).
bool decode_text(std::string_view bytes, std::string& decoded, bool& is_decoded, std::size_t& skipped,
                 std::string& problem) {
    is_decoded = false;
    skipped = 0;
    // The UTF-16 marks are looked for before the NUL test, because plain ASCII letters in UTF-16
    // have a zero byte each and would be refused there. The line end test has to wait for the
    // decoded text here.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        is_decoded = true;
        return decode_utf16(bytes.substr(2), bytes[0] == '\xFF', decoded, problem) &&
               !ends_lines_with_cr_alone(decoded, problem);
    }
    if (ends_lines_with_cr_alone(bytes, problem)) return false;
    if (bytes.find('\0') != std::string_view::npos) {
        problem = "holds NUL bytes: is it UTF-16 without a byte order mark? Save it as UTF-8";
        return false;
    }
    // `skipped` keeps its 3 even when the rest is then converted; callers look at it only when
    // `is_decoded` is false.
    if (bytes.starts_with("\xEF\xBB\xBF")) skipped = 3;
    if (!file_text_is_utf8(bytes.substr(skipped))) {
        is_decoded = true;
        decoded = utf8_from_file_text(std::string(bytes.substr(skipped)));
    }
    // Where the system has no ANSI code page to read it in (Linux and the
    // like), text that is no UTF-8 is refused rather than misread.
    const std::string_view text = is_decoded ? std::string_view(decoded) : bytes.substr(skipped);
    if (!is_valid_utf8(text)) {
        const std::string_view before = text.substr(0, first_not_utf8(text));
        const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        problem = "is not UTF-8 (line " + std::to_string(line) + "): save it as UTF-8";
        return false;
    }
    return true;
}

std::string file_name(std::string_view what, std::string_view argument) {
    std::string name = "the ";
    name += what;
    if (argument == "-") {
        name += " on standard input";
    } else {
        name += ' ';
        name += in_brackets(argument);
    }
    return name;
}

}  // namespace

// Owns its copy of the bytes, so it can cut the mark off in place and move the string out. `text`
// is left as it was when decoding fails.
bool decode_text_file(std::string bytes, std::string& text, std::string& problem) {
    std::string decoded;
    bool is_decoded = false;
    std::size_t skipped = 0;
    if (!decode_text(bytes, decoded, is_decoded, skipped, problem)) return false;
    if (is_decoded) {
        text = std::move(decoded);
    } else {
        bytes.erase(0, skipped);
        text = std::move(bytes);
    }
    return true;
}

int read_text_file(run_state& run, std::string_view what, std::string_view argument, std::string& text) {
    std::string bytes;
    if (!read_whole_file(argument, bytes)) {
        return file_error(run.messages, "cannot read " + file_name(what, argument) + ": " + failure_reason());
    }
    // Noted once the read has succeeded and before decoding, so a file refused for its content is
    // noted as well.
    note_input(run, what, argument);
    std::string problem;
    if (!decode_text_file(std::move(bytes), text, problem)) {
        return usage_error(run.messages, file_name(what, argument) + " " + problem);
    }
    return table_done;
}

int read_text_file(run_state& run, std::string_view what, std::string_view argument, std::size_t (*room)(std::size_t size),
                   text_in_block& text) {
    // Starting from an empty text_in_block drops the results of an earlier read; views that
    // text_of gave for it must not be used any more.
    text = text_in_block{};
    if (!read_whole_file(argument, room, text.file)) {
        return file_error(run.messages, "cannot read " + file_name(what, argument) + ": " + failure_reason());
    }
    note_input(run, what, argument);
    // The view ends at the file's size, so the spare room behind it is not decoded as text.
    const std::string_view bytes(reinterpret_cast<const char*>(text.file.memory.get()), text.file.size);
    std::string problem;
    if (!decode_text(bytes, text.decoded, text.is_decoded, text.skipped, problem)) {
        return usage_error(run.messages, file_name(what, argument) + " " + problem);
    }
    return table_done;
}

int take_given_text(const message_sink& messages, std::string_view what, std::string_view argument,
                    std::string_view bytes, std::size_t (*room)(std::size_t size), text_in_block& text) {
    text = text_in_block{};
    text.file.size = bytes.size();
    // The block holds the bytes and then the room: 100 bytes for which room() returns 16 take a
    // block of 116.
    text.file.capacity = bytes.size() + room(bytes.size());
    text.file.memory = take_large_block(text.file.capacity);
    // An empty view may have a null pointer, which memcpy must not be given even for zero bytes.
    if (!bytes.empty()) std::memcpy(text.file.memory.get(), bytes.data(), bytes.size());
    std::string problem;
    // Decoding reads the caller's bytes rather than the copy. The outcome fits the block all the
    // same, since `skipped` is an offset and `decoded` is a string of its own.
    if (!decode_text(bytes, text.decoded, text.is_decoded, text.skipped, problem)) {
        return usage_error(messages, file_name(what, argument) + " " + problem);
    }
    return table_done;
}

// The view points into `text` and lasts only while that is neither changed nor destroyed. For
// decoded text it lies in the string, not in the block, so the block's spare room does not follow
// it.
std::string_view text_of(const text_in_block& text) {
    if (text.is_decoded) return text.decoded;
    return std::string_view(reinterpret_cast<const char*>(text.file.memory.get()), text.file.size).substr(text.skipped);
}

}  // namespace korlix
