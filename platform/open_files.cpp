#include "platform/open_files.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/failure.hpp"

namespace korlix {

namespace {

std::string& last_failure() {
    static std::string reason;
    return reason;
}

}  // namespace

void remember_failure(std::string reason) { last_failure() = std::move(reason); }

void remember_errno() { remember_failure(std::strerror(errno)); }

std::string failure_reason() { return last_failure().empty() ? "unknown reason" : last_failure(); }

bool read_whole_file(std::string_view argument, std::string& bytes) {
    const bool standard_input = argument == "-";
    std::FILE* file = standard_input ? open_standard_input() : open_source(path_from_argument(argument));
    if (file == nullptr) return false;
    bytes.clear();
    // A regular file is read straight into the text, at once; what it holds
    // beyond its size when it was opened (it may be growing), and a pipe,
    // a block at a time.
    bool more = true;
    if (std::uint64_t size = 0; !standard_input && regular_file_size(file, size) && size < (std::uint64_t{1} << 30)) {
        bytes.resize(static_cast<std::size_t>(size));
        const std::size_t got = size == 0 ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
        bytes.resize(got);
        more = got == size;
    }
    char block[64 * 1024];
    while (more) {
        const std::size_t got = std::fread(block, 1, sizeof block, file);
        bytes.append(block, got);
        more = got == sizeof block;
    }
    const bool read = std::ferror(file) == 0;
    if (!read) remember_errno();
    if (!standard_input) std::fclose(file);
    return read;
}

bool finish_output(std::FILE* stream) {
    // The last buffer goes out in the flush: some C runtimes drop its error
    // in fclose.
    errno = 0;
    bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0;
    if (!written) remember_errno();
    const bool closed = std::fclose(stream) == 0;
    if (written && !closed) remember_errno();
    return written && closed;
}

}  // namespace korlix
