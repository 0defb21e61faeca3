// Opening the files of a run, the same on every platform: the transient file
// to read, and the files to write, which are emptied only once they are known
// not to be the transient file. The POSIX code is in posix/, the Windows code
// in windows/.
#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/large_block.hpp"

namespace korlix {

// The platform's text line end: what a line end in a text stream becomes.
extern const std::string_view text_line_end;

// A path from a command-line argument: bytes on POSIX; UTF-8 on Windows,
// made absolute and, when long, given the \\?\ form that any length opens.
std::filesystem::path path_from_argument(std::string_view argument);

// A form of the path in which two names of one file in one folder compare
// equal: absolute, without "." and "..", and, on Windows, without case.
std::filesystem::path::string_type comparable_path(const std::filesystem::path& path);

// The system's words for why the last call of this header that failed did
// fail ("No such file or directory", "Too many open files", "it is a
// folder"), as UTF-8.
std::string failure_reason();
// errno's number for that failure (the system's error mapped to it on
// Windows); 0 when it has none.
int failure_errno();
// Forgets the last failure: a caller that reports failures one by one.
void forget_failure();

// Opens the transient file for reading as bytes, without keeping other
// programs from reading, writing, renaming or deleting it meanwhile. Null
// when it cannot be opened, or when it is a folder or a character device
// (a terminal, a serial port, NUL, /dev/zero), which is no transient file.
std::FILE* open_source(const std::filesystem::path& path);

// Standard input as the transient file or another file to read, in binary
// mode. Null when it is a terminal (or a console), which holds no file.
std::FILE* open_standard_input();

// Reads a whole file (or standard input for "-") that is not the transient
// file. False, with failure_reason() set, when it cannot be opened or read.
bool read_whole_file(std::string_view argument, std::string& bytes);

// A file's bytes at the start of a large block, with room after them.
struct file_in_block {
    large_block memory;
    std::size_t size = 0;      // the file's bytes
    std::size_t capacity = 0;  // the block's bytes: the file's and the room after them
};

// Reads a whole file as above into `file`, with room for `room(size)` bytes
// after its `size` bytes, so that what is made from the file can share its
// large pages.
bool read_whole_file(std::string_view argument, std::size_t (*room)(std::size_t size), file_in_block& file);

// A file to write, open but not yet emptied.
struct output_file {
#ifdef _WIN32
    void* handle = nullptr;
#else
    int descriptor = -1;
#endif
    bool created = false;  // this run created it
};

enum class output_state {
    open,       // open for writing, content untouched
    missing,    // no such file (yet)
    failed,     // cannot be opened for writing
    is_source,  // it is the transient file, by whatever name
};

// Opens an existing file for writing without changing it, and checks on the
// two open files that it is not `source`.
output_state open_existing_output(const std::filesystem::path& path, std::FILE* source, output_file& file);

// Opens the file for writing, creating it when it is missing, and checks on
// the two open files that it is not `source`.
output_state open_output(const std::filesystem::path& path, std::FILE* source, output_file& file);

// Opens a file this run has opened and emptied before, to write on at its
// end.
output_state open_for_appending(const std::filesystem::path& path, output_file& file);

// Which file an open output is: equal for two names of one regular file.
struct file_identity {
    std::uint64_t volume = 0;
    std::uint64_t low = 0;
    std::uint64_t high = 0;
    auto operator<=>(const file_identity&) const = default;
};

// False for a device (a terminal, /dev/null, NUL), which any number of
// outputs may share; a regular file has one, and on POSIX so has a pipe.
bool output_identity(const output_file& file, file_identity& identity);

// The same for an open stream (standard output, say).
bool stream_identity(std::FILE* stream, file_identity& identity);

// The path a file not yet there would be created at: comparable_path of
// where the path's links lead (a link to a missing file, a folder that is a
// link), so that two names of one new file compare equal.
std::filesystem::path::string_type path_behind_links(const std::filesystem::path& path);

// True when the open output is the regular file behind the open stream
// `other`, by whatever name it was opened.
bool output_is_file(const output_file& file, std::FILE* other);

// True when the open output is the terminal behind the open stream `other`
// (/dev/stdout, /dev/tty with standard output a terminal): two outputs
// would be mixed on one screen.
bool output_is_terminal(const output_file& file, std::FILE* other);

// Empties the file when it is a regular file (a pipe or a device is written
// as it is). False when that fails.
bool empty_output(output_file& file);

// Hands the file to a stream that writes text (the platform's line ends) or
// bytes through a buffer of `buffer_size` bytes. Null when that fails; the
// file is then closed.
std::FILE* output_stream(output_file& file, bool text, std::size_t buffer_size);

// Closes a file that will not be written; removes it when this run created
// it.
void discard_output(output_file& file, const std::filesystem::path& path);

// Writes all of `bytes` to the file, as they are. False when that fails.
bool write_output(output_file& file, std::string_view bytes);

// Closes a file written with write_output. False when that fails.
bool close_output(output_file& file);

// A new, unique file name in the system's temporary folder, ending with
// `suffix`, in the form the C library's fopen takes (on Windows: the ANSI
// code page, the folder's short name where it has one). False, with
// failure_reason() set, when there is none such.
bool temporary_file_name(std::string_view suffix, std::string& name);

// Removes a file named in the C library's form.
void remove_temporary_file(const std::string& name);

// A C stream that is closed when it goes.
struct file_closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using owned_file = std::unique_ptr<std::FILE, file_closer>;

// A new, empty file for this run's own use, open to write and read back in
// binary, that goes when it is closed or the run ends: in the temporary
// folder (on Linux and the like TMPDIR, else /var/tmp, which is on disk
// where /tmp may be memory). Null when there is none such.
owned_file open_scratch_file();

// Writes what `from` holds, from where it stands to its end, after what
// `out` holds, as fwrite would (on Linux within the system, without a copy
// through this process). False when reading `from` failed; a write that
// failed shows in `out`'s error state.
bool append_file(std::FILE* from, std::FILE* out);

// Lets this process hold as many files open as the system allows, and
// returns how many that is.
std::size_t allow_many_open_files();

// True when two open streams are one file (a regular file, by any name).
bool same_open_file(std::FILE* a, std::FILE* b);

// The size of the file behind `stream` when it is a regular file; false
// when it is not (a pipe, say).
bool regular_file_size(std::FILE* stream, std::uint64_t& size);

// Moves a stream that is read to `offset` bytes from the file's start.
bool seek_to(std::FILE* stream, std::uint64_t offset);

// Flushes and closes a stream that was written. False when any write, the
// final flush or the close failed; failure_reason() then says why.
bool finish_output(std::FILE* stream);

}  // namespace korlix
