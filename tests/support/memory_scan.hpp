// Runs the scan on text in memory, for the tests and the fuzzer.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "extract/line_reader.hpp"
#include "extract/scan_transient.hpp"

namespace korlix::testing {

// Hands out `text` at most `chunk` bytes per read, so that lines and CR LF
// pairs straddle reads wherever the test wants them to.
struct memory_source {
    std::string_view text;
    std::size_t chunk = std::numeric_limits<std::size_t>::max();
    std::size_t at = 0;
};

inline std::size_t read_memory(void* context, char* into, std::size_t most) {
    auto& source = *static_cast<memory_source*>(context);
    const std::string_view rest = source.text.substr(source.at, std::min(most, source.chunk));
    rest.copy(into, rest.size());
    source.at += rest.size();
    return rest.size();
}

inline bool append_record(void* context, std::string_view record) {
    static_cast<std::string*>(context)->append(record);
    return true;
}

// The CSV text that the scan writes for `transient`.
inline std::string scan_text(std::string_view transient, std::string_view type, std::int32_t wanted,
                             std::size_t chunk = std::numeric_limits<std::size_t>::max()) {
    memory_source source{transient, chunk};
    std::string csv;
    scan_transient(byte_source{read_memory, &source}, record_sink{append_record, &csv}, type, wanted);
    return csv;
}

// Every line that the reader hands out for `text`.
inline std::vector<std::string> read_lines(std::string_view text,
                                           std::size_t chunk = std::numeric_limits<std::size_t>::max()) {
    memory_source source{text, chunk};
    static line_reader reader;  // too large for the stack of every test
    start_reading(reader, byte_source{read_memory, &source});
    std::vector<std::string> lines;
    std::string_view line;
    while (next_line(reader, line)) lines.emplace_back(line);
    return lines;
}

}  // namespace korlix::testing
