#include "extract/extract_series.hpp"

#include "extract/scan_transient.hpp"

namespace korlix {

namespace {

std::size_t read_file(void* file, char* into, std::size_t most) {
    return std::fread(into, 1, most, static_cast<std::FILE*>(file));
}

bool write_file(void* file, std::string_view record) {
    return std::fwrite(record.data(), 1, record.size(), static_cast<std::FILE*>(file)) == record.size();
}

}  // namespace

void extract_series(std::FILE* transient, std::FILE* csv, std::string_view type, std::int32_t wanted) noexcept {
    scan_transient(byte_source{read_file, transient}, record_sink{write_file, csv}, type, wanted);
}

}  // namespace korlix
