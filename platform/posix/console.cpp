/*
 * Passes text to a stream unchanged, tells whether a stream is a terminal and how wide, and keeps
 * the three standard descriptors in use.
 */
#include "platform/console.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace korlix {

void write_text(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

bool is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

int terminal_columns(std::FILE* stream) {
    struct winsize size {};
    if (!is_terminal(stream) || ::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

// Goes upward from 0, before other files are opened: with 0 open and 1 closed, the open here gets
// 1, so no later output file can take that number and receive what is printed.
closed_streams guard_standard_streams() {
    bool closed[3] = {};
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
        closed[descriptor] = true;
        // The lowest free number: this one, as the ones below are open.
        ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
    }
    return {closed[0], closed[1], closed[2]};
}

void silence_standard_error() {
    std::fflush(stderr);
    const int null_device = ::open("/dev/null", O_WRONLY);
    if (null_device < 0) return;
    ::dup2(null_device, STDERR_FILENO);
    ::close(null_device);
}

}  // namespace korlix
