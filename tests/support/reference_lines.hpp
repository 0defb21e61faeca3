// The lines of a text as one read of at most 2047 characters gives them,
// written the plain way: drop each CR right before a line end, then cut.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "extract/line_reader.hpp"

namespace korlix::testing {

inline std::vector<std::string> reference_lines(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        bytes += text[i];
    }
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t length = 0;
        while (length < max_line_chars && at + length < bytes.size()) {
            ++length;
            if (bytes[at + length - 1] == '\n') break;
        }
        lines.push_back(bytes.substr(at, length));
        at += length;
    }
    return lines;
}

}  // namespace korlix::testing
