#include "extract/extract_series.hpp"

#include <cerrno>

#include "extract/csv_record.hpp"
#include "extract/scan_transient.hpp"

namespace korlix {

namespace {

std::size_t read_file(void* file, char* into, std::size_t most) {
    return read_transient(static_cast<std::FILE*>(file), into, most);
}

bool write_record(void* file, const scan_record& record) {
    char text[csv_record_max_chars];
    const std::size_t size = format_csv_record(record, text);
    // With an item size of 1 fwrite counts bytes, so a partly written record returns false too.
    return std::fwrite(text, 1, size, static_cast<std::FILE*>(file)) == size;
}

}  // namespace

std::size_t read_transient(std::FILE* transient, char* into, std::size_t most) noexcept {
    if (std::ferror(transient)) return 0;
    std::size_t got = std::fread(into, 1, most, transient);
    // A signal that interrupts the read of a pipe is no read failure: the
    // read goes on (the caller hears of the signal its own way).
    while (got < most && std::ferror(transient) && errno == EINTR) {
        std::clearerr(transient);
        got += std::fread(into + got, 1, most - got, transient);
    }
    return got;
}

void extract_series(std::FILE* transient, std::FILE* csv, std::string_view type, std::int32_t wanted) noexcept {
    one_series_plan plan;
    plan_one_series(plan, wanted_series{type, wanted});
    scan_transient(byte_source{read_file, transient}, plan.plan(), plan.scratch(), record_sink{write_record, csv},
                   best_simd_level());
}

}  // namespace korlix
