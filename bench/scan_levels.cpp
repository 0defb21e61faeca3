// Times the scan of one file with each instruction set this processor runs,
// in one process, reading the file as korlix does; first the reads alone,
// the floor for any scan.
//
//   scan_levels FILE TYPE NO [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "extract/number_rules.hpp"
#include "extract/scan_transient.hpp"
#include "extract/series_plan.hpp"
#include "extract/simd_level.hpp"

namespace {

using namespace korlix;

std::size_t read_file(void* file, char* into, std::size_t most) {
    return std::fread(into, 1, most, static_cast<std::FILE*>(file));
}

std::FILE* open_unbuffered(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::perror(path);
        std::exit(1);
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

bool count_record(void* count, const scan_record&) {
    ++*static_cast<std::size_t*>(count);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: scan_levels FILE TYPE NO [RUNS]\n");
        return 2;
    }
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    const wanted_series series{argv[2], read_whole_number(argv[3]).value_or(0)};
    {
        static char block[256 * 1024];
        std::vector<double> seconds;
        for (int run = 0; run < runs; ++run) {
            std::FILE* file = open_unbuffered(argv[1]);
            const auto start = std::chrono::steady_clock::now();
            while (std::fread(block, 1, sizeof block, file) > 0) {
            }
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            std::fclose(file);
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("%-9s median %.3f s\n", "reads", seconds[seconds.size() / 2]);
    }
    for (const simd_level level : all_simd_levels) {
        if (!simd_level_supported(level)) continue;
        std::vector<double> seconds;
        std::size_t records = 0;
        for (int run = 0; run < runs; ++run) {
            std::FILE* file = open_unbuffered(argv[1]);
            one_series_plan plan;
            plan_one_series(plan, series);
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
