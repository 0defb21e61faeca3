// Times the scan of one file with each instruction set this processor runs,
// in one process, reading the file as korlix does; first the reads alone,
// the floor for any scan.
//
//   scan_levels FILE TYPE:NUMBERS...    NUMBERS a comma list: POTE:7,12
//
// KORLIX_RUNS sets the runs of each (default 5).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "extract/number_rules.hpp"
#include "extract/scan_transient.hpp"
#include "extract/series_plan.hpp"
#include "extract/simd_level.hpp"

namespace {

using namespace korlix;

// The `void*` must be the open FILE handed to byte_source. A short count goes back as fread gives
// it, 0 at the end.
std::size_t read_file(void* file, char* into, std::size_t most) {
    return std::fread(into, 1, most, static_cast<std::FILE*>(file));
}

std::FILE* open_unbuffered(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::perror(path);
        std::exit(1);
    }
    // Without a stdio buffer, reads go to the caller's block with no extra copy to time. setvbuf
    // must come before the first read.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

bool count_record(void* count, const scan_record&) {
    ++*static_cast<std::size_t*>(count);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: scan_levels FILE TYPE:NUMBERS...\n");
        return 2;
    }
    const char* const runs_text = std::getenv("KORLIX_RUNS");
    // At least one run, since the medians below index into `seconds`; text without a number gives
    // 0 and so becomes 1.
    const int runs = runs_text != nullptr ? std::max(1, std::atoi(runs_text)) : 5;
    std::vector<wanted_series> series;
    for (int i = 2; i < argc; ++i) {
        const std::string_view text = argv[i];
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            std::fprintf(stderr, "scan_levels: %s is no TYPE:NUMBERS\n", argv[i]);
            return 2;
        }
        // POTE:7,12 adds POTE with 7, then POTE with 12; the last part has no comma and ends the
        // loop. A part that read_whole_number rejects becomes 0. The views point into argv, which
        // outlasts the scans.
        for (std::string_view numbers = text.substr(colon + 1);;) {
            const std::size_t comma = numbers.find(',');
            series.push_back(wanted_series{text.substr(0, colon), read_whole_number(numbers.substr(0, comma)).value_or(0)});
            if (comma == std::string_view::npos) break;
            numbers.remove_prefix(comma + 1);
        }
    }
    {
        static char block[256 * 1024];
        std::vector<double> seconds;
        for (int run = 0; run < runs; ++run) {
            std::FILE* file = open_unbuffered(argv[1]);
            // The clock runs only around the reads, leaving out opening and closing.
            const auto start = std::chrono::steady_clock::now();
            while (std::fread(block, 1, sizeof block, file) > 0) {
            }
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::fclose(file);
        }
        std::sort(seconds.begin(), seconds.end());
        // After sorting, 5 runs give index 2, the middle one; 4 runs also give index 2, the upper
        // of the two middle times.
        std::printf("%-9s median %.3f s\n", "reads", seconds[seconds.size() / 2]);
    }
    for (const simd_level level : all_simd_levels) {
        // Running a level the processor lacks would stop the program with an illegal instruction.
        if (!simd_level_supported(level)) continue;
        std::vector<double> seconds;
        std::size_t records = 0;
        for (int run = 0; run < runs; ++run) {
            std::FILE* file = open_unbuffered(argv[1]);
            // A fresh plan each run, built before the clock starts, so that planning is not timed
            // and no scratch state carries over.
            many_series_plan plan = plan_series(series);
            // Reset each run, so the count printed is that of the last scan, not a sum over runs.
            records = 0;
            const auto start = std::chrono::steady_clock::now();
            scan_transient(byte_source{read_file, file}, plan.plan(), plan.scratch(), record_sink{count_record, &records},
                           level);
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::fclose(file);
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("%-9s median %.3f s  (%zu records)\n", std::string(simd_level_name(level)).c_str(),
                    seconds[seconds.size() / 2], records);
    }
    return 0;
}
