#include "frontend/files.hpp"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>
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

#ifdef _WIN32

// The simulation may go on writing, renaming or deleting the file meanwhile.
// A folder does not open without FILE_FLAG_BACKUP_SEMANTICS.
std::FILE* open_transient(const std::filesystem::path& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "rb");
    if (file == nullptr) {
        _close(descriptor);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

#else

std::FILE* open_transient(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    // A folder opens here but cannot be read; treat it as it is on Windows.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        std::fclose(file);
        return nullptr;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

#endif

std::FILE* open_csv(const std::filesystem::path& path) {
#ifdef _WIN32
    std::FILE* file = _wfsopen(path.c_str(), L"w", _SH_DENYNO);
#else
    std::FILE* file = std::fopen(path.c_str(), "w");
#endif
    if (file != nullptr) std::setvbuf(file, nullptr, _IOFBF, csv_buffer_size);
    return file;
}

#ifdef _WIN32

namespace {

// The volume and the file index name a file whatever the path's spelling.
bool identify(const std::filesystem::path& path, BY_HANDLE_FILE_INFORMATION& identity) {
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &identity) != 0;
    CloseHandle(handle);
    return known;
}

}  // namespace

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return identify(a, first) && identify(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

#else

bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

#endif

}  // namespace korlix
