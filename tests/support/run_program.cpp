/*
 * Runs a program as a child process with its standard streams bound to files, waits for it up to a
 * time limit, and returns its exit status with what it wrote. run_program puts the input in a
 * fresh scratch folder, command_words builds the command from environment variables, and spawn, in
 * a Windows or a POSIX form, starts the child and waits. The two output files are read back before
 * the folder is removed. With files instead of pipes the child does not have to wait for a reader.
 * The remaining functions are file and text helpers for the tests.
 */
#include "support/run_program.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
extern char** environ;
#endif

namespace korlix::testing {

namespace {

// Unset and empty come out the same, and callers test only for empty. The null check is needed
// because a std::string cannot be built from a null pointer.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The order is launcher, program, arguments. KORLIX_LAUNCHER is split at white space and quotes
// mean nothing in it, so "valgrind -q" gives two words and no word can hold a blank.
std::vector<std::string> command_words(const char* program_variable, const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    std::istringstream launcher(environment("KORLIX_LAUNCHER"));
    for (std::string word; launcher >> word;) words.push_back(word);
    std::string program = environment(program_variable);
    if (program.empty() && std::string_view(program_variable) == "KORLIX_TABLE_PROGRAM") {
        // Beside korlix, unless named.
        const std::filesystem::path korlix = environment("KORLIX_PROGRAM");
        // The extension is carried over: "bin/korlix.exe" leads to "bin/korlix-table.exe", and
        // "bin/korlix" to "bin/korlix-table".
        if (!korlix.empty()) program = (korlix.parent_path() / ("korlix-table" + korlix.extension().string())).string();
    }
    if (program.empty()) throw std::runtime_error(std::string(program_variable) + " names no program");
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

#ifdef _WIN32

// The first call only measures. Because the length is passed explicitly, no closing NUL is counted
// into the size.
std::wstring widen(std::string_view text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// Quotes one argument so that the C runtime's splitting gives it back whole.
void append_quoted(std::wstring& line, const std::wstring& word) {
    // An empty word must be quoted too, or it would vanish from the command line and shift the
    // arguments after it.
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    // Backslashes are special only before a quote, so a run of them is held back until the next
    // character is known.
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled and one more escapes the quote: one backslash and a
        // quote become three backslashes and a quote. Before other characters the run stays as it
        // is.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // The closing quote comes next, so a run at the end is doubled; otherwise its last backslash
    // would escape that quote.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The TRUE in the attributes makes the handle inheritable, which a child needs to use it as a
// standard stream.
HANDLE inheritable(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

int spawn(const std::vector<std::string>& words, const std::filesystem::path& in, const std::filesystem::path& out,
          const std::filesystem::path& err, std::chrono::seconds time_limit) {
    std::wstring line;
    for (const std::string& word : words) {
        if (!line.empty()) line += L' ';
        append_quoted(line, widen(word));
    }
    HANDLE input = inheritable(in, GENERIC_READ, OPEN_EXISTING);
    HANDLE output = inheritable(out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE error = inheritable(err, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    // Under wine a start now and then fails while the machine is busy: try
    // again before giving up.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt != 0) Sleep(200);
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a constant.
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    }
    // The child holds its own copies by now. Left open here, these handles would keep the scratch
    // files from being deleted, since they do not share deletion.
    CloseHandle(input);
    CloseHandle(output);
    CloseHandle(error);
    if (!started) throw std::runtime_error("cannot start the program");
    DWORD status = 0;
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(time_limit.count() * 1000)) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
        // TerminateProcess does not wait for the end; the process must be gone before its files
        // are read and removed.
        WaitForSingleObject(process.hProcess, INFINITE);
        status = static_cast<DWORD>(program_run::timed_out);
    } else {
        GetExitCodeProcess(process.hProcess, &status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

#else

int spawn(const std::vector<std::string>& words, const std::filesystem::path& in, const std::filesystem::path& out,
          const std::filesystem::path& err, std::chrono::seconds time_limit) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    // argv points into `words`, which has to stay unchanged until the spawn call returns.
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // The launcher may be a bare name, which this call looks up in PATH. It returns the error
    // number itself.
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start the program");
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    // With WNOHANG, 0 means the child still runs, so the loop polls about every 2 ms until it ends
    // or the deadline passes.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Collects the killed child, which would otherwise stay behind as a zombie.
            waitpid(child, &status, 0);
            return program_run::timed_out;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Death by a signal is reported as a shell does it: signal 11 gives 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

#endif

}  // namespace

program_run run_program(const char* program_variable, const std::vector<std::string>& arguments,
                        std::string_view input, std::chrono::seconds time_limit) {
    // Lives until the return, so both output files are read before its destructor removes them.
    const scratch_folder streams;
    write_file(streams / "in", input);
    program_run run;
    run.exit_status = spawn(command_words(program_variable, arguments), streams / "in", streams / "out",
                            streams / "err", time_limit);
    run.output = read_file(streams / "out");
    run.errors = read_file(streams / "err");
    return run;
}

program_run run_korlix(const std::vector<std::string>& arguments, std::string_view input,
                       std::chrono::seconds time_limit) {
    return run_program("KORLIX_PROGRAM", arguments, input, time_limit);
}

program_run run_korlix_table(const std::vector<std::string>& arguments, std::string_view input,
                             std::chrono::seconds time_limit) {
    return run_program("KORLIX_TABLE_PROGRAM", arguments, input, time_limit);
}

scratch_folder::scratch_folder() {
    // The counter separates folders made within one process; the clock and the random number
    // separate test processes that run side by side.
    static std::atomic<unsigned> count{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string name = "korlix-test-" + std::to_string(stamp) + "-" + std::to_string(count++) + "-" +
                             std::to_string(std::random_device{}());
    path = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path);
}

scratch_folder::~scratch_folder() {
    // The overload with an error code reports a failed removal without throwing, as a destructor
    // must not throw.
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

std::filesystem::path scratch_folder::operator/(std::string_view name) const {
    // Going through u8string has the name read as UTF-8 whatever the platform's narrow encoding
    // is.
    return path / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string read_file(const std::filesystem::path& path) {
    // Binary mode keeps CR LF visible to the tests. A file that cannot be opened reads as empty
    // text.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string text_lines(std::string_view text) {
    std::string lines;
    for (const char c : text) {
#ifdef _WIN32
        if (c == '\n') lines += '\r';
#endif
        lines += c;
    }
    return lines;
}

std::string read_back(std::FILE* file) {
    // A stream just written to must be flushed or repositioned before it is read. Afterwards it
    // stands at its end.
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
    return text;
}

}  // namespace korlix::testing
