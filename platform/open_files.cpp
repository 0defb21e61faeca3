#include "platform/open_files.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/failure.hpp"

namespace korlix {

namespace {

// As errno: each thread's own.
struct failure {
    std::string reason;
    int error_number = 0;
};

failure& last_failure() {
    thread_local failure last;
    return last;
}

}  // namespace

void remember_failure(std::string reason, int error_number) { last_failure() = {std::move(reason), error_number}; }

void remember_errno() { remember_failure(std::strerror(errno), errno); }

std::string failure_reason() { return last_failure().reason.empty() ? "unknown reason" : last_failure().reason; }

int failure_errno() { return last_failure().error_number; }

void forget_failure() { last_failure() = {}; }

std::filesystem::path::string_type path_behind_links(const std::filesystem::path& path) {
    // Windows' \\?\ and \\.\ names, which the library's paths do not take
    // apart rightly: the system's own comparison, whose folder's final path
    // has its links followed.
    const auto& text = path.native();
    if (text.size() >= 4 && text[0] == '\\' && text[1] == '\\' && (text[2] == '?' || text[2] == '.') && text[3] == '\\') {
        return comparable_path(path);
    }
    std::error_code error;
    std::filesystem::path at = std::filesystem::absolute(path, error);
    if (error) return comparable_path(path);
    // A link that leads to a link: as the system, at most 40 steps.
    for (int step = 0; step < 40; ++step) {
        // Where the folders above it lead (those that exist).
        const std::filesystem::path folder = std::filesystem::weakly_canonical(at.parent_path(), error);
        if (!error) at = folder / at.filename();
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, error))) break;
        const std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error) break;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return comparable_path(at);
}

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
        if (!more && std::ferror(file) && errno == EINTR) {
            std::clearerr(file);
            more = true;
        }
    }
    char block[64 * 1024];
    while (more) {
        const std::size_t got = std::fread(block, 1, sizeof block, file);
        bytes.append(block, got);
        more = got == sizeof block;
        // A signal that interrupts the read of a pipe: read on.
        if (!more && std::ferror(file) && errno == EINTR) {
            std::clearerr(file);
            more = true;
        }
    }
    const bool read = std::ferror(file) == 0;
    if (!read) remember_errno();
    if (!standard_input) std::fclose(file);
    return read;
}

bool read_whole_file(std::string_view argument, std::size_t (*room)(std::size_t size), file_in_block& file) {
    file = file_in_block{};
    // A regular file straight into the block; when it grows while it is
    // read, and for standard input, as a string, copied.
    std::FILE* const stream = argument == "-" ? nullptr : open_source(path_from_argument(argument));
    std::uint64_t size = 0;
    if (stream != nullptr && regular_file_size(stream, size) && size < (std::uint64_t{1} << 30)) {
        file.size = static_cast<std::size_t>(size);
        file.capacity = file.size + room(file.size);
        file.memory = take_large_block(file.capacity);
        char more = 0;
        const std::size_t got = file.size == 0 ? 0 : std::fread(file.memory.get(), 1, file.size, stream);
        const bool whole = got == file.size && std::fread(&more, 1, 1, stream) == 0 && std::ferror(stream) == 0;
        std::fclose(stream);
        if (whole) return true;
    } else if (stream != nullptr) {
        std::fclose(stream);
    }
    std::string bytes;
    if (!read_whole_file(argument, bytes)) return false;
    file.size = bytes.size();
    file.capacity = file.size + room(file.size);
    file.memory = take_large_block(file.capacity);
    std::memcpy(file.memory.get(), bytes.data(), bytes.size());
    return true;
}

bool append_file(std::FILE* from, std::FILE* out) {
    if (std::fflush(out) != 0 || send_to_end(from, out)) return true;
    std::vector<char> piece(std::size_t{1} << 20);
    for (;;) {
        const std::size_t got = std::fread(piece.data(), 1, piece.size(), from);
        if (got != 0 && std::fwrite(piece.data(), 1, got, out) != got) return true;
        if (got < piece.size()) return std::ferror(from) == 0;
    }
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
