/*
 * Opens, compares, writes and closes files through Windows handles, and wraps a handle in a C
 * runtime stream where a caller needs one. An output is opened with its old contents intact and
 * compared with the source by check_output; cutting it is left to empty_output, so a source that
 * is also named as the output keeps its data. After that the handle serves write_output and
 * close_output, or passes for good to output_stream. When a source or an output cannot be opened,
 * the reason is stored through remember_failure, remember_errno or remember_system_error before
 * the function returns.
 */
#include "platform/open_files.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/failure.hpp"
#include "platform/long_paths.hpp"
#include "platform/windows/wide_text.hpp"

namespace korlix {

namespace {

// For the source and for folders: while korlix holds such a handle, other programs may still
// write, rename or delete the file.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What other programs may do with a file korlix writes: read it, as before.
constexpr DWORD output_sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The handle still belongs to the stream and must not be closed by the caller. The stream must not
// be null.
HANDLE handle_of(std::FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

// The 64-bit volume serial number and 128-bit file id, where the file
// system has them. A serial number of 0 is unknown, not another volume:
// wine gives 0 for the handles a Unix shell's redirection hands in (while
// the file id is the file's own), so that `< run.trn` would never be the
// file that run.trn opens.
bool same_file_id(HANDLE a, HANDLE b, bool& known) {
    FILE_ID_INFO first{};
    FILE_ID_INFO second{};
    // `known` is true only when both queries worked. It tells the caller whether a false result
    // means different ids or no ids at all, and only the second calls for same_file_index.
    known = GetFileInformationByHandleEx(a, FileIdInfo, &first, sizeof first) &&
            GetFileInformationByHandleEx(b, FileIdInfo, &second, sizeof second);
    const bool same_volume = first.VolumeSerialNumber == second.VolumeSerialNumber ||
                             first.VolumeSerialNumber == 0 || second.VolumeSerialNumber == 0;
    // All 16 bytes of the id must agree; the volume test alone would be too weak, since it lets a
    // serial number of 0 match anything.
    return known && same_volume && std::memcmp(&first.FileId, &second.FileId, sizeof first.FileId) == 0;
}

// The older 32-bit serial number and 64-bit file index.
bool same_file_index(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    // Both halves of the index count, for two files on one volume can share either half.
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// Serial numbers depend on the name a volume is reached by (two drive
// letters, two server names), so the ids can differ for one file. A byte-
// range lock cannot: lock one byte far past any data through the source and
// try the same byte through the other handle; a conflict means one file.
bool lock_conflicts(HANDLE source, HANDLE other) {
    OVERLAPPED far_byte{};
    // The two halves make the offset 0x3ffffffffffff000, which is 2^62 - 4096. Windows allows a
    // lock beyond the end of a file, so neither file has to be that long and neither grows.
    far_byte.Offset = 0xfffff000u;
    far_byte.OffsetHigh = 0x3fffffffu;
    // If even the first lock is refused, the trial proves nothing, and the files count as
    // different.
    if (!LockFileEx(source, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &far_byte)) return false;
    OVERLAPPED same_byte = far_byte;
    // Without LOCKFILE_FAIL_IMMEDIATELY this call would wait for a lock that this very thread
    // holds, and never return.
    const bool locked = LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &same_byte);
    // The error is read before UnlockFileEx can replace it. Only a lock violation shows one file;
    // a refusal for another reason, such as missing access rights, does not.
    const bool conflict = !locked && GetLastError() == ERROR_LOCK_VIOLATION;
    if (locked) UnlockFileEx(other, 0, 1, 0, &same_byte);
    UnlockFileEx(source, 0, 1, 0, &far_byte);
    return conflict;
}

// Goes from the cheapest proof to the costliest. Equal ids settle it at once; the older index is
// asked only when the ids could not be had; differing ids are not final, so the lock trial has the
// last word. Pipes, consoles and null handles are not disk files and never match, not even with
// themselves.
bool same_file(HANDLE source, HANDLE other) {
    if (GetFileType(source) != FILE_TYPE_DISK || GetFileType(other) != FILE_TYPE_DISK) return false;
    bool known = false;
    if (same_file_id(source, other, known)) return true;
    if (!known && same_file_index(source, other)) return true;
    return lock_conflicts(source, other);
}

// Fills `identity` with numbers that can be kept and compared after the handle is closed, unlike
// same_file, which needs both files open. When it returns false, `identity` is left as it was.
bool identity_of(HANDLE handle, file_identity& identity) {
    if (GetFileType(handle) != FILE_TYPE_DISK) return false;
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        identity.volume = id.VolumeSerialNumber;
        // The 16 id bytes are split in two: the first eight go to `low`, the last eight to `high`.
        std::memcpy(&identity.low, id.FileId.Identifier, 8);
        std::memcpy(&identity.high, id.FileId.Identifier + 8, 8);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return false;
    identity.volume = information.dwVolumeSerialNumber;
    // Widened to 64 bits before the shift, which would otherwise push the high half out of a
    // 32-bit number. A high part of 2 and a low part of 5 give 2 * 2^32 + 5 = 8589934597.
    identity.low = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    identity.high = 0;
    return true;
}

// The last step of opening an output. If it is the source, the handle is closed and set to null,
// so a later discard_output does not close it twice. No failure reason is stored for is_source;
// the state itself tells the caller. A null source skips the comparison.
output_state check_output(output_file& file, std::FILE* source) {
    if (source != nullptr && same_file(handle_of(source), file.handle)) {
        CloseHandle(file.handle);
        file.handle = nullptr;
        return output_state::is_source;
    }
    return output_state::open;
}

}  // namespace

// For bytes that reach the file unchanged, as through write_output. A stream opened as text by
// output_stream turns "\n" into "\r\n" itself, so this text sent there would come out as "\r\r\n".
const std::string_view text_line_end = "\r\n";

namespace {

// errno's number for the system's errors a file's opening, reading and
// writing meet; 0 for the rest.
int errno_of(DWORD error) {
    // Several system errors fold into one errno number: a file locked or held by another program
    // gives EACCES, just like a write-protected disk.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_INVALID_NAME:
        return EINVAL;
    default:
        return 0;
    }
}

}  // namespace

// Must be called straight after the call that failed, since any system call in between may replace
// the error number. Code that has to do something else first saves the number and puts it back
// with SetLastError, as open_source does.
void remember_system_error() {
    const DWORD error = GetLastError();
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address
    // into `text`, hence the cast; LocalFree must release it. IGNORE_INSERTS leaves placeholders
    // such as %1 alone, as there are no arguments to fill them.
    const DWORD size = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = size != 0 ? utf8_from_wide(std::wstring_view(text, size)) : "";
    if (text != nullptr) LocalFree(text);
    while (!reason.empty() && (reason.back() == '.' || static_cast<unsigned char>(reason.back()) <= ' ')) reason.pop_back();
    // Reached when the system has no message for the number, or one of blanks and dots only; the
    // number is then all there is to report.
    if (reason.empty()) reason = "system error " + std::to_string(error);
    remember_failure(reason, errno_of(error));
}

std::filesystem::path path_from_argument(std::string_view argument) {
    const std::wstring wide = wide_from_utf8(argument);
    if (wide.empty() || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return std::filesystem::path(wide);
    // Asked with no buffer, the function returns the size needed with the closing zero; the second
    // call returns the length without it. So `length >= size` means the path grew in between, as
    // when the current folder changed, and the argument is then used as given.
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::filesystem::path(wide);
    std::wstring absolute(size, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), size, absolute.data(), nullptr);
    if (length == 0 || length >= size) return std::filesystem::path(wide);
    absolute.resize(length);
    return std::filesystem::path(long_path_form(absolute));
}

namespace {

// The folder's own path as the system names it from its open handle: one
// text for every spelling of it (\\?\, \\.\, a UNC name of a local share,
// 8.3 names, another case, links). Empty when it cannot be opened.
std::wstring final_folder_path(const std::filesystem::path& folder) {
    // Windows opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. FILE_READ_ATTRIBUTES is enough
    // to ask for its name and needs no right to list it.
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    std::wstring text(MAX_PATH, L'\0');
    // The volume's GUID name comes first because it is the same for every drive letter; the DOS
    // name serves volumes without a GUID, such as network shares.
    for (const DWORD kind : {DWORD{VOLUME_NAME_GUID}, DWORD{VOLUME_NAME_DOS}}) {
        DWORD size = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()), kind);
        // A result as large as the buffer is the size needed, not a length. The buffer grows once
        // and the call is repeated; if that fails too, the next kind of name is tried.
        if (size >= text.size()) {
            text.resize(size + 1);
            size = GetFinalPathNameByHandleW(handle, text.data(), static_cast<DWORD>(text.size()), kind);
        }
        if (size != 0 && size < text.size()) {
            text.resize(size);
            CloseHandle(handle);
            return text;
        }
    }
    CloseHandle(handle);
    return {};
}

}  // namespace

std::filesystem::path::string_type comparable_path(const std::filesystem::path& path) {
    // The system's own full path: it keeps \\?\ and \\.\ names as they are,
    // and makes the rest absolute (drive-relative names too), with their
    // dots and the blanks and dots that end a name resolved.
    const std::wstring& given = path.native();
    std::wstring key(MAX_PATH, L'\0');
    DWORD size = GetFullPathNameW(given.c_str(), static_cast<DWORD>(key.size()), key.data(), nullptr);
    if (size >= key.size()) {
        key.resize(size);
        size = GetFullPathNameW(given.c_str(), static_cast<DWORD>(key.size()), key.data(), nullptr);
    }
    // A size of 0 (the call failed) or one that still does not fit empties the key, and the path
    // as given takes its place.
    key.resize(size != 0 && size < key.size() ? size : 0);
    if (key.empty()) key = given;
    std::replace(key.begin(), key.end(), L'/', L'\\');
    // Windows drops the dots and blanks that end a name.
    const std::size_t slash = key.rfind(L'\\');
    std::wstring name = slash == std::wstring::npos ? key : key.substr(slash + 1);
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    // Only the folder is looked up on disk, because the file itself may not exist yet. A key with
    // an empty last part, or whose folder cannot be opened, keeps the text it has.
    if (slash != std::wstring::npos && !name.empty()) {
        if (const std::wstring folder = final_folder_path(key.substr(0, slash)); !folder.empty()) {
            key = folder + L"\\" + name;
        }
    }
    // Lower case comes last, so that it covers the folder's name from the system as well. The
    // result is meant for comparing, not for showing.
    CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
    return key;
}

std::FILE* open_source(const std::filesystem::path& path) {
    // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Saved before GetFileAttributesW can replace it. Opening a folder fails with plain
        // "access denied", so the attributes are needed to give the clearer reason; for any other
        // failure the saved number is put back for remember_system_error.
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            remember_failure(folder_reason, EISDIR);
        } else {
            SetLastError(error);
            remember_system_error();
        }
        return nullptr;
    }
    // CON, NUL, COM1 and their kin: no transient file, and reading a port
    // never ends.
    if (GetFileType(handle) == FILE_TYPE_CHAR) {
        remember_failure(device_reason);
        CloseHandle(handle);
        return nullptr;
    }
    // From here the descriptor owns the handle, and after _fdopen the stream owns the descriptor.
    // Each failure therefore closes just the outermost owner: CloseHandle before this call
    // succeeds, _close after it.
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor == -1) {
        remember_errno();
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "rb");
    if (file == nullptr) {
        remember_errno();
        _close(descriptor);
        return nullptr;
    }
    // The stream keeps no buffer of its own, so small reads are costly here and callers should
    // read in blocks.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

std::FILE* open_standard_input() {
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    // A null handle means the process was started without a standard input; INVALID_HANDLE_VALUE
    // means the query failed.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        remember_failure("standard input is closed");
        return nullptr;
    }
    if (GetFileType(handle) == FILE_TYPE_CHAR) {
        remember_failure(terminal_reason);
        return nullptr;
    }
    // In text mode the runtime would turn CR LF into LF and take a Ctrl-Z byte as the end of the
    // input. The stream returned is stdin itself, not a copy.
    _setmode(_fileno(stdin), _O_BINARY);
    return stdin;
}

output_state open_for_appending(const std::filesystem::path& path, output_file& file) {
    file = output_file{};
    // With FILE_APPEND_DATA and no other write right, each write lands at the file's end wherever
    // the pointer stands. OPEN_EXISTING means a missing file is a failure and is not created.
    HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA, output_sharing, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        remember_system_error();
        return output_state::failed;
    }
    file.handle = handle;
    return output_state::open;
}

bool output_identity(const output_file& file, file_identity& identity) {
    return identity_of(static_cast<HANDLE>(file.handle), identity);
}

bool stream_identity(std::FILE* stream, file_identity& identity) { return identity_of(handle_of(stream), identity); }

output_state open_existing_output(const std::filesystem::path& path, std::FILE* source, output_file& file) {
    file = output_file{};
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, output_sharing, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Saved because remember_system_error makes system calls of its own. A missing file or
        // folder is told apart from other failures, though a reason is stored for both.
        const DWORD error = GetLastError();
        remember_system_error();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? output_state::missing
                                                                               : output_state::failed;
    }
    file.handle = handle;
    return check_output(file, source);
}

output_state open_output(const std::filesystem::path& path, std::FILE* source, output_file& file) {
    file = output_file{};
    // CREATE_NEW goes first because its success proves that this call made the file. `created`
    // records that, and discard_output deletes only such a file; an existing one is opened by the
    // second call and survives.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, output_sharing, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    file.created = handle != INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
        handle = CreateFileW(path.c_str(), GENERIC_WRITE, output_sharing, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        remember_system_error();
        return output_state::failed;
    }
    file.handle = handle;
    return check_output(file, source);
}

bool empty_output(output_file& file) {
    // Pipes and devices have no contents to cut, so there is nothing to do for them.
    if (GetFileType(file.handle) != FILE_TYPE_DISK) return true;
    LARGE_INTEGER start{};
    if (SetFilePointerEx(file.handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(file.handle)) return true;
    remember_system_error();
    return false;
}

// Takes the handle over whatever the outcome: file.handle is null afterwards, and a failure closes
// the handle here. `created` stays, so discard_output can still delete the file, but the caller
// must close the stream first, since the file was opened without FILE_SHARE_DELETE.
std::FILE* output_stream(output_file& file, bool text, std::size_t buffer_size) {
    HANDLE handle = file.handle;
    file.handle = nullptr;
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | (text ? _O_TEXT : _O_BINARY));
    if (descriptor == -1) {
        remember_errno();
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, text ? "w" : "wb");
    if (stream == nullptr) {
        remember_errno();
        _close(descriptor);
        return nullptr;
    }
    std::setvbuf(stream, nullptr, _IOFBF, buffer_size);
    return stream;
}

bool write_output(output_file& file, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count, so the bytes go in parts of at most 1 GiB: 2.5 GiB needs
        // at least three calls. A part may be written short, and the loop goes on from what was
        // really written.
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        // A write of no bytes counts as a failure; otherwise the loop would never end.
        if (!WriteFile(file.handle, bytes.data(), part, &written, nullptr) || written == 0) {
            remember_system_error();
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// The handle must be open. It is set to null even when closing fails, so that discard_output does
// not close it again.
bool close_output(output_file& file) {
    const bool closed = CloseHandle(file.handle) != 0;
    if (!closed) remember_system_error();
    file.handle = nullptr;
    return closed;
}

// Files written with write_output are Windows handles, which have no small
// limit; the C runtime's streams are raised to its most.
bool temporary_file_name(std::string_view suffix, std::string& name) {
    // Makes a name only; no file is created. The process id keeps running programs apart and the
    // atomic counter keeps threads apart. GetTempPathW ends the folder with a backslash, so the
    // name is simply appended.
    static std::atomic<unsigned> counter{0};
    wchar_t folder[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) {
        remember_system_error();
        return false;
    }
    // The short name has no characters outside ASCII, where the volume
    // keeps short names.
    wchar_t short_folder[MAX_PATH + 1];
    const DWORD short_length = GetShortPathNameW(folder, short_folder, MAX_PATH + 1);
    const std::wstring chosen = short_length != 0 && short_length <= MAX_PATH ? short_folder : folder;
    const std::wstring wide = chosen + L"korlix-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter) + wide_from_utf8(suffix);
    BOOL used_default = FALSE;
    // The first call measures, the second converts. WC_NO_BEST_FIT_CHARS stops Windows from
    // putting in look-alike letters, which would name another folder; a character without an exact
    // match sets used_default, and the name is refused.
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, &used_default);
    name.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), name.data(), size,
                        nullptr, &used_default);
    if (size == 0 || used_default) {
        remember_failure("the temporary folder's name cannot be written in the ANSI code page");
        return false;
    }
    return true;
}

// The A form of the call fits, because temporary_file_name gives the name in the ANSI code page.
void remove_temporary_file(const std::string& name) { DeleteFileA(name.c_str()); }

owned_file open_scratch_file() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    wchar_t name[MAX_PATH + 1];
    // GetTempFileNameW with 0 also creates the empty file, which reserves the name; that is why a
    // failure to reopen it has to delete it. No reason is stored for failures here, only null
    // returned.
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"klx", 0, name) == 0) return nullptr;
    // Opened again to be deleted when its handle closes, whatever ends the run.
    const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DeleteFileW(name);
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    // If _fdopen fails, the descriptor still owns the handle, and closing it also deletes the
    // file.
    owned_file file(_fdopen(descriptor, "r+b"));
    if (file == nullptr) _close(descriptor);
    return file;
}

// The table's text stream makes its line ends on the way.
bool send_to_end(std::FILE*, std::FILE*) { return false; }

std::size_t allow_many_open_files() {
    _setmaxstdio(8192);
    // SIZE_MAX tells the caller that handles set no limit worth counting. The runtime's own limit
    // applies to streams only.
    return SIZE_MAX;
}

// Must be asked before output_stream takes the handle: a null handle is no disk file and gives
// false.
bool output_is_file(const output_file& file, std::FILE* other) {
    return same_file(handle_of(other), static_cast<HANDLE>(file.handle));
}

// A console opened by name (CONOUT$) is refused as a device name before.
bool output_is_terminal(const output_file&, std::FILE*) { return false; }

bool same_open_file(std::FILE* a, std::FILE* b) { return same_file(handle_of(a), handle_of(b)); }

bool seek_to(std::FILE* stream, std::uint64_t offset) {
    // The range is tested before the cast, which would turn a larger offset into a negative one.
    return offset <= static_cast<std::uint64_t>(INT64_MAX) && _fseeki64(stream, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool regular_file_size(std::FILE* stream, std::uint64_t& size) {
    const HANDLE handle = handle_of(stream);
    LARGE_INTEGER bytes{};
    // A pipe or a device has no fixed size; `size` is then left unchanged.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &bytes)) return false;
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return true;
}

// Closing comes before deleting, because the open handle does not share deletion and DeleteFileW
// would fail. Files that were there before the run are closed but kept.
void discard_output(output_file& file, const std::filesystem::path& path) {
    if (file.handle != nullptr) CloseHandle(file.handle);
    file.handle = nullptr;
    if (file.created) DeleteFileW(path.c_str());
}

}  // namespace korlix
