// A source that cannot seek and is larger than 4 GiB: korlix reads a named
// pipe that a writer fills with 4.5 GiB of steps.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "support/cli.hpp"

namespace korlix {
namespace {


// One block of 50,000 nodes in lines of five pairs: 810,000 bytes.
std::string block(std::string_view type) {
    std::string text(type);
    text += '\n';
    // Five pairs of 6 + 10 columns take 80 characters and the line end one more; 96 also leaves
    // room for the NUL that snprintf adds.
    char line[96];
    for (int first = 1; first <= 50'000; first += 5) {
        int size = 0;
        for (int node = first; node < first + 5; ++node)
            size += std::snprintf(line + size, sizeof line - size, "%6d%10.4f", node, node * -0.001);
        // The line end overwrites snprintf's NUL, so the buffer is then appended by length, not as
        // a C string.
        line[size++] = '\n';
        text.append(line, static_cast<std::size_t>(size));
    }
    return text;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A pipe may take only part of what it is offered, so each pass drops what was written and
        // offers the rest.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

TEST(NamedPipe, ReadsMoreThan4GiBWithoutSeeking) {
    const scratch_folder folder;
    const auto pipe = folder / "simulation.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    const std::string step_blocks = block("POTE") + block("GESW") + block("KONZ") + block("SATU");
    const std::uint64_t total = 4'500'000'000;  // past 2^32 bytes
    // Four blocks of 810,000 bytes, each with a five-byte type line, make 3,240,020 bytes; the
    // division gives 1388, and one more step carries the blocks alone past the total.
    const std::uint64_t steps = total / step_blocks.size() + 1;

    std::thread simulation([&] {
        // Opening a pipe for writing waits until a reader opens it, hence the separate thread.
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        if (fd < 0) return;
        ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
        bool open = write_all(fd, "h\nh\nh\nh\nh\nh\nNUM     6\n");
        for (std::uint64_t step = 0; open && step < steps; ++step) {
            open = write_all(fd, "ZEIT\n" + std::to_string(step) + "\n") && write_all(fd, step_blocks);
        }
        ::close(fd);
    });
    const program_run run = run_korlix({utf8(pipe), "KONZ", "49999", utf8(folder / "out.csv")});
    // Should korlix not have opened the pipe, let the writer go.
    const int unblock = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    simulation.join();
    if (unblock >= 0) ::close(unblock);

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "");
    const std::string csv = read_file(folder / "out.csv");
    std::string expected;
    // Node 49999 is written as -49.9990 in every step, so only the step number changes from line
    // to line.
    for (std::uint64_t step = 0; step < steps; ++step) expected += std::to_string(step) + ".000000,-49.999000\n";
    EXPECT_EQ(csv.size(), expected.size());
    // With both ends given, mismatch stops at the shorter text, so the offset is valid even when
    // the sizes differ.
    const auto difference = std::mismatch(csv.begin(), csv.end(), expected.begin(), expected.end()).first;
    EXPECT_TRUE(csv == expected) << "first difference at byte " << difference - csv.begin();
}

}  // namespace
}  // namespace korlix
