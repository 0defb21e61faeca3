#include "extract/extract_series.hpp"

#include "extract/scan_transient.hpp"

namespace korlix {

namespace {

// After a failed read the file is not read again: what a retry might bring
// would follow a gap.
std::size_t read_file(void* file, char* into, std::size_t most) {
    auto* const stream = static_cast<std::FILE*>(file);
    if (std::ferror(stream)) return 0;
    return std::fread(into, 1, most, stream);
}

bool write_file(void* file, std::string_view record) {
    return std::fwrite(record.data(), 1, record.size(), static_cast<std::FILE*>(file)) == record.size();
}

}  // namespace

void extract_series(std::FILE* transient, std::FILE* csv, std::string_view type, std::int32_t wanted) noexcept {
    scan_transient(byte_source{read_file, transient}, record_sink{write_file, csv}, type, wanted);
}

}  // namespace korlix
