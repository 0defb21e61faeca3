/*
 * Carries out the file operations on plain descriptors and judges files by what fstat says of the
 * open descriptor, not by name. An output is opened without being emptied, compared with the
 * source, and only then truncated by empty_output; after that it is written directly or handed to
 * a C stream. An output_file owns its descriptor until output_stream, close_output or
 * discard_output gives it up and leaves -1. Reasons for failure are stored for the caller to ask
 * for.
 */
#include "platform/open_files.hpp"

#include <fcntl.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/failure.hpp"

namespace korlix {

namespace {

// One file, whatever names lead to it: its device and inode.
bool same_file(int a, int b) {
    struct stat first {};
    struct stat second {};
    // Inode numbers are unique only within one device, so both must match; when either fstat fails
    // the files count as different.
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// On a match the descriptor is closed here, so the caller has nothing left to close. A null source
// skips the check.
output_state check_output(output_file& file, std::FILE* source) {
    if (source != nullptr && same_file(file.descriptor, ::fileno(source))) {
        ::close(file.descriptor);
        file.descriptor = -1;
        return output_state::is_source;
    }
    return output_state::open;
}

}  // namespace

const std::string_view text_line_end = "\n";

std::filesystem::path path_from_argument(std::string_view argument) { return std::filesystem::path(std::string(argument)); }

// Works on the text alone and follows no links: in the folder /work, "./a/../b.txt" becomes
// "/work/b.txt".
std::filesystem::path::string_type comparable_path(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).lexically_normal().native();
}

void remember_system_error() { remember_errno(); }

std::FILE* open_source(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        remember_errno();
        return nullptr;
    }
    // A folder opens but cannot be read; a device never ends.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode) || S_ISCHR(status.st_mode)) {
        remember_failure(S_ISDIR(status.st_mode) ? folder_reason : device_reason, S_ISDIR(status.st_mode) ? EISDIR : ENODEV);
        ::close(descriptor);
        return nullptr;
    }
    // Once fdopen succeeds, fclose on the stream closes the descriptor too; until then each
    // failing path has to close it itself.
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr) {
        remember_errno();
        ::close(descriptor);
        return nullptr;
    }
    // Large reads go straight into the scan's own block.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

std::FILE* open_standard_input() {
    if (::isatty(STDIN_FILENO)) {
        remember_failure(terminal_reason);
        return nullptr;
    }
    return stdin;
}

output_state open_existing_output(const std::filesystem::path& path, std::FILE* source, output_file& file) {
    file = output_file{};
    // Neither O_CREAT nor O_TRUNC: a missing file stays missing, and an existing one keeps its
    // content until it is known not to be the source.
    file.descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file.descriptor < 0) {
        remember_errno();
        return errno == ENOENT ? output_state::missing : output_state::failed;
    }
    return check_output(file, source);
}

output_state open_for_appending(const std::filesystem::path& path, output_file& file) {
    file = output_file{};
    file.descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file.descriptor >= 0) return output_state::open;
    remember_errno();
    return output_state::failed;
}

namespace {

// Pipes and sockets have an identity as regular files do; character devices have none, so several
// outputs may go to /dev/null. `high` is unused here and stays 0.
bool descriptor_identity(int descriptor, file_identity& identity) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return false;
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode)) return false;
    identity = file_identity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), 0};
    return true;
}

}  // namespace

bool output_identity(const output_file& file, file_identity& identity) {
    return descriptor_identity(file.descriptor, identity);
}

bool stream_identity(std::FILE* stream, file_identity& identity) {
    return descriptor_identity(::fileno(stream), identity);
}

output_state open_output(const std::filesystem::path& path, std::FILE* source, output_file& file) {
    file = output_file{};
    // O_EXCL makes success proof that this run created the file. When the file exists, the second
    // open takes it with `created` still false, which keeps discard_output from deleting it.
    file.descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    file.created = file.descriptor >= 0;
    if (file.descriptor < 0 && errno == EEXIST) file.descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file.descriptor < 0) {
        remember_errno();
        return output_state::failed;
    }
    return check_output(file, source);
}

bool empty_output(output_file& file) {
    struct stat status {};
    // Only a regular file reaches ftruncate; a pipe or device passes as it is.
    if (::fstat(file.descriptor, &status) == 0 && (!S_ISREG(status.st_mode) || ::ftruncate(file.descriptor, 0) == 0)) {
        return true;
    }
    remember_errno();
    return false;
}

// "w" does not truncate in fdopen, so the file must have gone through empty_output before. The
// descriptor belongs to the stream afterwards, or is closed on failure, hence -1 either way.
std::FILE* output_stream(output_file& file, bool /*text: POSIX text is bytes*/, std::size_t buffer_size) {
    std::FILE* stream = ::fdopen(file.descriptor, "w");
    if (stream == nullptr) {
        remember_errno();
        ::close(file.descriptor);
    } else {
        std::setvbuf(stream, nullptr, _IOFBF, buffer_size);
    }
    file.descriptor = -1;
    return stream;
}

// One write may take only part: of 10 bytes with 4 written, the next round offers the other 6.
bool write_output(output_file& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied to give the failure a reason.
            if (written == 0) errno = ENOSPC;
            remember_errno();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool close_output(output_file& file) {
    const bool closed = ::close(file.descriptor) == 0;
    if (!closed) remember_errno();
    file.descriptor = -1;
    return closed;
}

bool temporary_file_name(std::string_view suffix, std::string& name) {
    static std::atomic<unsigned> counter{0};
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        remember_failure(error.message());
        return false;
    }
    // The process number keeps apart runs going on at once, the atomic counter the calls and
    // threads within one: process 812, first call, suffix ".txt" gives "korlix-812-1.txt".
    name = (folder / ("korlix-" + std::to_string(::getpid()) + "-" + std::to_string(++counter))).string();
    name += suffix;
    return true;
}

void remove_temporary_file(const std::string& name) { ::unlink(name.c_str()); }

owned_file open_scratch_file() {
    // TMPDIR when it is set; else /var/tmp, which is on disk where /tmp may
    // be a file system in memory; else /tmp.
    std::vector<std::string> folders;
    if (const char* given = std::getenv("TMPDIR"); given != nullptr && *given != '\0') folders.emplace_back(given);
    folders.emplace_back("/var/tmp");
    folders.emplace_back("/tmp");
    for (const std::string& folder : folders) {
        // mkstemp replaces the X's in place, so the string must be writable and afterwards holds
        // the name to unlink. A folder where this fails only leads to the next.
        std::string name = folder + "/korlix-XXXXXX";
        const int descriptor = ::mkstemp(name.data());
        if (descriptor < 0) continue;
        // Its name goes at once: the file lasts while it is open.
        ::unlink(name.c_str());
        owned_file file(::fdopen(descriptor, "r+b"));
        if (file == nullptr) ::close(descriptor);
        return file;
    }
    return nullptr;
}

// True means the end of `from` was reached; false tells append_file to carry on with its own loop.
// The null offset makes sendfile move the file position of `from` itself, so that loop starts
// where this one stopped. `out` must be flushed first, as sendfile bypasses its buffer.
bool send_to_end(std::FILE* from, std::FILE* out) {
#ifdef __linux__
    // A file or device that sendfile cannot take, or a failure part way,
    // goes on by pieces from where the files stand.
    for (;;) {
        const ssize_t sent = ::sendfile(::fileno(out), ::fileno(from), nullptr, std::size_t{1} << 30);
        if (sent == 0) return true;
        if (sent < 0) return false;
    }
#else
    (void)from;
    (void)out;
    return false;
#endif
}

// Raises the soft limit to the hard one: with 1024 and 4096 it returns 4096, or 1024 when the
// system refuses. 64 is the answer when the limits cannot be read.
std::size_t allow_many_open_files() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
    if (limit.rlim_cur < limit.rlim_max) {
        const rlim_t before = limit.rlim_cur;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
    }
    return limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(limit.rlim_cur);
}

bool output_is_file(const output_file& file, std::FILE* other) {
    struct stat status {};
    return ::fstat(file.descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
           same_file(file.descriptor, ::fileno(other));
}

// Compares st_rdev, the device a node stands for, rather than the inode, so two different nodes
// for one terminal match.
bool output_is_terminal(const output_file& file, std::FILE* other) {
    struct stat output {};
    struct stat stream {};
    return ::isatty(::fileno(other)) != 0 && ::fstat(file.descriptor, &output) == 0 &&
           ::fstat(::fileno(other), &stream) == 0 && S_ISCHR(output.st_mode) && S_ISCHR(stream.st_mode) &&
           output.st_rdev == stream.st_rdev;
}

bool same_open_file(std::FILE* a, std::FILE* b) {
    struct stat first {};
    return ::fstat(::fileno(a), &first) == 0 && S_ISREG(first.st_mode) && same_file(::fileno(a), ::fileno(b));
}

// Larger offsets do not fit the signed off_t and are refused before the cast.
bool seek_to(std::FILE* stream, std::uint64_t offset) {
    return offset <= static_cast<std::uint64_t>(INT64_MAX) && ::fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool regular_file_size(std::FILE* stream, std::uint64_t& size) {
    struct stat status {};
    if (::fstat(::fileno(stream), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

// The descriptor may already be -1; a file this run created is still removed then.
void discard_output(output_file& file, const std::filesystem::path& path) {
    if (file.descriptor >= 0) ::close(file.descriptor);
    file.descriptor = -1;
    if (file.created) ::unlink(path.c_str());
}

}  // namespace korlix
