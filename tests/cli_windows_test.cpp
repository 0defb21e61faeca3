// What only Windows has: file sharing, wide paths and path spellings.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/run_program.hpp"

namespace korlix {
namespace {

using testing::program_run;
using testing::read_file;
using testing::run_korlix;
using testing::scratch_folder;
using testing::utf8;
using testing::write_file;
namespace fs = std::filesystem;

const std::string usage_end = "\r\nPress any key to continue";

const std::string one_step =
    "h\nh\nh\nh\nh\nh\nNUM     6\n"
    "ZEIT\n0.5\n"
    "POTE\n"
    "    12    12.345\n";
const std::string next_step =
    "ZEIT\n1.5\n"
    "POTE\n"
    "    12      13.5\n";

// A handle that another program might hold on a file.
struct held_file {
    HANDLE handle;
    held_file(const fs::path& path, DWORD access, DWORD sharing, DWORD disposition)
        : handle(CreateFileW(path.c_str(), access, sharing, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~held_file() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    held_file(const held_file&) = delete;
    held_file& operator=(const held_file&) = delete;
};

TEST(Windows, ReadsASourceThatAnotherProgramIsWriting) {
    scratch_folder folder;
    const fs::path source = folder / "growing.trn";
    write_file(source, one_step);
    // The simulation holds the file open for writing (and may delete or
    // rename it) and appends a step while korlix is started.
    held_file writer(source, FILE_APPEND_DATA | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     OPEN_EXISTING);
    ASSERT_NE(writer.handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writer.handle, next_step.data(), static_cast<DWORD>(next_step.size()), &written, nullptr));

    const program_run run = run_korlix({utf8(source), "POTE", "12", utf8(folder / "out.csv")});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(read_file(folder / "out.csv"), "0.500000,12.345000\r\n1.500000,13.500000\r\n");
}

TEST(Windows, ATargetLockedByAnotherProgram) {
    scratch_folder folder;
    const fs::path source = folder / "in.trn";
    const fs::path target = folder / "locked.csv";
    write_file(source, one_step);
    held_file locker(target, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(locker.handle, INVALID_HANDLE_VALUE);

    const program_run run = run_korlix({utf8(source), "POTE", "12", utf8(target)});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output.substr(0, run.output.find("\r\n", 2) + 2),
              "\r\nUnable to open file <" + utf8(target) + ">. Maybe it's locked by another program?!\r\n");
    EXPECT_TRUE(run.output.ends_with(usage_end));
}

TEST(Windows, PathsOutsideTheAnsiCodePage) {
    scratch_folder folder;
    const fs::path source = folder / "Grundwasserstände_Ω.trn";
    const fs::path target = folder / "Ergebnis_Ω€.csv";
    write_file(source, one_step + next_step);

    program_run run = run_korlix({utf8(source), "POTE", "12", utf8(target)});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(read_file(target), "0.500000,12.345000\r\n1.500000,13.500000\r\n");

    // Messages show the path as typed (UTF-8 when the output is not a console).
    const fs::path missing = folder / "fehlt_Ω.trn";
    run = run_korlix({utf8(missing), "POTE", "12", utf8(target)});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.output.starts_with("\r\nUnable to open file <" + utf8(missing) + ">?!\r\n")) << run.output;
}

TEST(Windows, TargetThatIsTheSourceInAnotherSpelling) {
    scratch_folder folder;
    const fs::path source = folder / "Quelle.trn";
    write_file(source, one_step);
    std::string upper = utf8(source);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    std::string slashes = utf8(source);
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    for (const std::string& same : {upper, slashes, utf8(folder / "QUELLE.TRN")}) {
        const program_run run = run_korlix({utf8(source), "POTE", "12", same});
        EXPECT_EQ(run.exit_status, 1) << same;
        EXPECT_TRUE(run.output.starts_with("\r\nUnable to open file <" + same + ">. It is the source file?!\r\n"))
            << run.output;
        EXPECT_EQ(read_file(source), one_step) << same;
    }
}

}  // namespace
}  // namespace korlix
