// The program as a user runs it: arguments, messages, exit statuses and files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli.hpp"

#ifdef __linux__
#include <sys/stat.h>

#include <thread>
#endif

namespace korlix {
namespace {


// Runs the korlix program with real arguments and files, then compares its exit status, output,
// error stream and files with exact expectations. The tests share the Run fixture, which gives
// each one a fresh folder and a source with two time steps. Together they pin the statuses: 0 for
// a finished run, even without a matching record, 1 for a file that cannot be opened, read or
// written, and 2 for a wrong argument count. Complaints are expected in the output, not in the
// error stream. After a failed open or a wrong count the usage text below follows; after a read or
// write failure it does not.
const std::string usage = text_lines(
    "\nUse:"
    "\n   korlix source type no target"
    "\nWith:"
    "\n   source   - transient input file (MERVAN)"
    "\n   type     - data type like POTE"
    "\n   no       - node or element number"
    "\n   target   - target file, format csv"
    "\n"
    "\nTrouble?"
    "\n   mailto:support@korlix.example"
    "\n   subject:korlix"
    "\n"
    "\nPress any key to continue");

// Puts the path in place of the first "%s" before text_lines sees the text. The format must
// contain "%s": otherwise find gives npos and replace throws.
std::string message(std::string_view format, const fs::path& path) {
    std::string text(format);
    text.replace(text.find("%s"), 2, utf8(path));
    return text_lines(text);
}

// Each POTE line holds pairs of number and value. Number 12 has 12.345 at time 0.5 and 13.5 at
// time 1.5; 0 and -7 are there for the cases that read a number as zero or negative.
const std::string transient =
    "h\nh\nh\nh\nh\nh\nNUM     6\n"
    "ZEIT\n0.5\n"
    "POTE\n"
    "     0      -1.0    -7       7.0    12    12.345\n"
    "ZEIT\n1.5\n"
    "POTE\n"
    "     0      -2.0    -7       8.0    12      13.5\n";

// A scratch folder holding the transient file "in.trn".
struct Run : ::testing::Test {
    // Must stay the first member: source and target are built from it, and members are initialized
    // in the order of their declaration.
    scratch_folder folder;
    fs::path source = folder / "in.trn";
    fs::path target = folder / "out.csv";
    // Only the source is written. A test that needs an existing target writes one itself, so a
    // target found otherwise was made by the program.
    void SetUp() override { write_file(source, transient); }
};

TEST_F(Run, WritesTheSeriesAndSaysNothing) {
    const program_run run = run_korlix({utf8(source), "POTE", "12", utf8(target)});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(read_file(target), text_lines("0.500000,12.345000\n1.500000,13.500000\n"));
}

TEST_F(Run, ReadsTheWantedNumberByTheWholeNumberRule) {
    struct Case {
        std::string no;
        std::string expected;
    };
    // Leading blanks, a plus sign and trailing letters do not matter. Text without digits counts
    // as 0 and so picks the first pair, -1.0 and -2.0. Number 13 is valid but absent, which gives
    // an empty file and still status 0.
    const Case cases[] = {
        {"12", "0.500000,12.345000\n1.500000,13.500000\n"},
        {"  12", "0.500000,12.345000\n1.500000,13.500000\n"},
        {"12abc", "0.500000,12.345000\n1.500000,13.500000\n"},
        {"+12", "0.500000,12.345000\n1.500000,13.500000\n"},
        {"-7", "0.500000,7.000000\n1.500000,8.000000\n"},
        {"abc", "0.500000,-1.000000\n1.500000,-2.000000\n"},
        {"", "0.500000,-1.000000\n1.500000,-2.000000\n"},
        {"13", ""},
    };
    for (const Case& c : cases) {
        // All cases write to the same target, so the last one also shows that the rows of the run
        // before it are gone.
        const program_run run = run_korlix({utf8(source), "POTE", c.no, utf8(target)});
        EXPECT_EQ(run.exit_status, 0) << '"' << c.no << '"';
        EXPECT_EQ(read_file(target), text_lines(c.expected)) << '"' << c.no << '"';
    }
}

TEST_F(Run, EmptiesAnExistingTargetEvenWithoutRecords) {
    write_file(target, "old content\n");
    // The source has no KONZ block, so nothing is ever written; the old content must go all the
    // same.
    const program_run run = run_korlix({utf8(source), "KONZ", "12", utf8(target)});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(read_file(target), "");
}

TEST_F(Run, WrongArgumentCountGivesTheUsageTextAndTouchesNoFile) {
    write_file(target, "keep\n");
    // No arguments, one too few and one too many; four is the right count.
    const std::vector<std::vector<std::string>> argument_lists = {
        {},
        {utf8(source), "POTE", "12"},
        {utf8(source), "POTE", "12", utf8(folder / "new.csv"), "extra"},
    };
    for (const auto& arguments : argument_lists) {
        // The usage text ends by asking for a key. Whether the input is empty, a line end or a
        // letter, output and status must be the same.
        for (const std::string_view input : {"", "\n", "x"}) {
            const program_run run = run_korlix(arguments, input);
            EXPECT_EQ(run.exit_status, 2) << arguments.size() << " arguments";
            EXPECT_EQ(run.output, usage) << arguments.size() << " arguments";
            EXPECT_EQ(run.errors, "");
        }
    }
    EXPECT_FALSE(fs::exists(folder / "new.csv"));
    EXPECT_EQ(read_file(target), "keep\n");
    EXPECT_EQ(read_file(source), transient);
}

TEST_F(Run, SourceThatCannotBeOpened) {
    write_file(target, "keep\n");
    // The second path is the scratch folder itself: it exists, but gets the same message as a
    // missing file. The kept target shows that the source is checked before the target is emptied.
    for (const fs::path& missing : {folder / "missing.trn", folder.path}) {
        const program_run run = run_korlix({utf8(missing), "POTE", "12", utf8(target)});
        EXPECT_EQ(run.exit_status, 1) << missing;
        EXPECT_EQ(run.output, message("\nUnable to open file <%s>?!\n", missing) + usage);
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(read_file(target), "keep\n");
    }
}

TEST_F(Run, TargetThatCannotBeOpened) {
    // A missing parent folder is not created for the user, and a folder cannot serve as the target
    // file.
    for (const fs::path& unwritable : {folder / "no such folder" / "out.csv", folder.path}) {
        const program_run run = run_korlix({utf8(source), "POTE", "12", utf8(unwritable)});
        EXPECT_EQ(run.exit_status, 1) << unwritable;
        EXPECT_EQ(run.output,
                  message("\nUnable to open file <%s>. Maybe it's locked by another program?!\n", unwritable) + usage);
        EXPECT_EQ(run.errors, "");
    }
    EXPECT_EQ(read_file(source), transient);
}

TEST_F(Run, TargetThatIsTheSourceIsRefusedAndTheSourceKept) {
    std::vector<fs::path> spellings = {source, folder / "." / "in.trn", folder / "sub" / ".." / "in.trn"};
    // The spelling through "sub/.." resolves on Linux only if "sub" exists.
    fs::create_directory(folder / "sub");
    std::error_code no_links;
    // With an error code the call does not throw. Where links cannot be made, that spelling is
    // just left out.
    fs::create_hard_link(source, folder / "hard.trn", no_links);
    if (!no_links) spellings.push_back(folder / "hard.trn");
    fs::create_symlink(source, folder / "soft.trn", no_links);
    if (!no_links) spellings.push_back(folder / "soft.trn");
    for (const fs::path& same : spellings) {
        const program_run run = run_korlix({utf8(source), "POTE", "12", utf8(same)});
        EXPECT_EQ(run.exit_status, 1) << same;
        EXPECT_EQ(run.output, message("\nUnable to open file <%s>. It is the source file?!\n", same) + usage);
        // Checked in each round, because opening the source as target would empty it for the
        // rounds that follow.
        EXPECT_EQ(read_file(source), transient) << same;
    }
}

TEST_F(Run, TheBundledExample) {
    const fs::path example = fs::path(KORLIX_EXAMPLES) / "example.trn";
    const program_run run = run_korlix({utf8(example), "POTE", "7", utf8(target)});
    EXPECT_EQ(run.exit_status, 0);
    // The first expected row has a date in the time column, the others have numbers with six
    // decimals.
    EXPECT_EQ(read_file(target),
              text_lines("2026-12-01,96.500000\n0.500000,96.089400\n1.000000,95.678800\n2.500000,94.446900\n"));
}

#ifdef __linux__
TEST_F(Run, AFullDiskIsReported) {
    // /dev/full can be opened, but writes to it fail for lack of space. Two short rows fit in a
    // buffer, so the failure may show only when the buffer is flushed.
    const program_run run = run_korlix({utf8(source), "POTE", "12", "/dev/full"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, "\nUnable to write file </dev/full>?!\n");
}

TEST_F(Run, ADeviceIsNoTransientFile) {
    // /dev/zero never ends; neither does a terminal. The target stays as it was.
    write_file(target, "keep\n");
    // /dev/null ends at once while /dev/zero never does, so the refusal cannot depend on how much
    // can be read.
    for (const std::string device : {"/dev/zero", "/dev/null"}) {
        const program_run run = run_korlix({device, "POTE", "12", utf8(target)}, "", std::chrono::seconds(20));
        EXPECT_EQ(run.exit_status, 1) << device;
        EXPECT_EQ(run.output, message("\nUnable to open file <%s>?!\n", device) + usage) << device;
        EXPECT_EQ(read_file(target), "keep\n") << device;
    }
}

TEST_F(Run, PipesAndDevicesAsTargetAreWrittenAsTheyAre) {
    // Only a regular file is emptied: emptying fails on a pipe or a device.
    const program_run to_null = run_korlix({utf8(source), "POTE", "12", "/dev/null"});
    EXPECT_EQ(to_null.exit_status, 0);
    EXPECT_EQ(to_null.output, "");

    const fs::path pipe = folder / "records.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for writing waits until someone opens it for reading, so the reader has to
    // run beside the program.
    std::thread reader([&] { received = read_file(pipe); });
    const program_run to_pipe = run_korlix({utf8(source), "POTE", "12", utf8(pipe)}, "", std::chrono::seconds(20));
    // The thread fills received until the pipe's writer closes it; the string may be read only
    // after the join.
    reader.join();
    EXPECT_EQ(to_pipe.exit_status, 0);
    EXPECT_EQ(received, "0.500000,12.345000\n1.500000,13.500000\n");
}

TEST_F(Run, AReadFailureIsReportedAndWhatWasWrittenStays) {
    // /proc/self/mem opens, but its first page cannot be read.
    const program_run run = run_korlix({"/proc/self/mem", "POTE", "12", utf8(target)});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, "\nUnable to read file </proc/self/mem>?!\n");
    // SetUp made no target, so the program had opened it before the read failed.
    EXPECT_TRUE(fs::exists(target));
}
#endif

}  // namespace
}  // namespace korlix
