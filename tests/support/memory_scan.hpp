// Runs the scan on text in memory, for the tests and the fuzzer.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/csv_record.hpp"
#include "extract/line_reader.hpp"
#include "extract/scan_transient.hpp"
#include "extract/series_plan.hpp"
#include "extract/simd_level.hpp"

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

// The instruction sets this processor runs, the portable one first.
inline std::vector<simd_level> supported_levels() {
    std::vector<simd_level> levels;
    for (const simd_level level : all_simd_levels) {
        if (simd_level_supported(level)) levels.push_back(level);
    }
    return levels;
}

// Each series' CSV text, as korlix writes it.
inline bool append_record(void* context, const scan_record& record) {
    char text[csv_record_max_chars];
    const std::size_t size = format_csv_record(record, text);
    (*static_cast<std::vector<std::string>*>(context))[record.series].append(text, size);
    return true;
}

inline std::vector<std::string> scan_series(std::string_view transient, std::span<const wanted_series> series,
                                            std::size_t chunk = std::numeric_limits<std::size_t>::max(),
                                            simd_level level = best_simd_level()) {
    memory_source source{transient, chunk};
    many_series_plan plan = plan_series(series);
    std::vector<std::string> csv(series.size());
    scan_transient(byte_source{read_memory, &source}, plan.plan(), plan.scratch(), record_sink{append_record, &csv},
                   level);
    return csv;
}

// The CSV text that the scan writes for `transient`, through the plan korlix
// makes for one series.
inline std::string scan_text(std::string_view transient, std::string_view type, std::int32_t wanted,
                             std::size_t chunk = std::numeric_limits<std::size_t>::max(),
                             simd_level level = best_simd_level()) {
    memory_source source{transient, chunk};
    one_series_plan plan;
    plan_one_series(plan, wanted_series{type, wanted});
    std::vector<std::string> csv(1);
    scan_transient(byte_source{read_memory, &source}, plan.plan(), plan.scratch(), record_sink{append_record, &csv},
                   level);
    return csv[0];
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
