#include "frontend/files.hpp"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <share.h>
#endif

namespace korlix {

namespace {

// Large reads go straight into the scan's own block; the CSV records are
// gathered before they reach the disk.
constexpr std::size_t csv_buffer_size = 64 * 1024;

}  // namespace

std::filesystem::path path_from_argument(std::string_view argument) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
#else
    return std::filesystem::path(std::string(argument));
#endif
}

std::FILE* open_transient(const std::filesystem::path& path) {
#ifdef _WIN32
    std::FILE* file = _wfsopen(path.c_str(), L"rb", _SH_DENYNO);
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (file == nullptr) return nullptr;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        std::fclose(file);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

std::FILE* open_csv(const std::filesystem::path& path) {
#ifdef _WIN32
    std::FILE* file = _wfsopen(path.c_str(), L"w", _SH_DENYNO);
#else
    std::FILE* file = std::fopen(path.c_str(), "w");
#endif
    if (file != nullptr) std::setvbuf(file, nullptr, _IOFBF, csv_buffer_size);
    return file;
}

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace korlix
