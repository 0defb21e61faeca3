// The platform library: long Windows paths, files to write that are emptied
// only once they are known not to be the transient file, large blocks.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/large_block.hpp"
#include "platform/long_paths.hpp"
#include "platform/open_files.hpp"
#include "support/run_program.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace korlix {
namespace {

using testing::read_file;
using testing::scratch_folder;
using testing::write_file;
namespace fs = std::filesystem;

// Blocks on either side of the size from which large pages are asked for:
// every byte theirs, aligned for any array.
TEST(LargeBlock, EveryByteIsUsable) {
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{512} << 10,
                                    (std::size_t{2} << 20) + 1, std::size_t{5} << 20}) {
        const large_block block = take_large_block(bytes);
        // A request for zero bytes must give a block too, not null.
        ASSERT_NE(block.get(), nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % alignof(std::max_align_t), 0u) << bytes;
        // The whole block is filled before any of it is checked, so two indexes sharing one byte
        // would show up unless their values agree. Multiplying by 7 modulo 256 runs through all
        // 256 byte values before it repeats.
        for (std::size_t i = 0; i < bytes; ++i) block[i] = static_cast<std::byte>(i * 7);
        std::size_t wrong = 0;
        // Mismatches are counted and asserted once per size, not once for each of up to five
        // million bytes.
        for (std::size_t i = 0; i < bytes; ++i) wrong += block[i] != static_cast<std::byte>(i * 7) ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << bytes;
    }
}

TEST(LongPathForm, PrefixesLongPathsOnly) {
    const std::wstring deep = std::wstring(240, L'd');
    struct Case {
        std::wstring path;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"C:\\data\\run.trn", L"C:\\data\\run.trn"},
        {L"\\\\server\\share\\run.trn", L"\\\\server\\share\\run.trn"},
        {L"C:\\" + deep + L"\\run.trn", L"\\\\?\\C:\\" + deep + L"\\run.trn"},
        {L"C:/" + deep + L"/run.trn", L"\\\\?\\C:\\" + deep + L"\\run.trn"},
        {L"\\\\server\\share\\" + deep + L"\\run.trn", L"\\\\?\\UNC\\server\\share\\" + deep + L"\\run.trn"},
        {L"\\\\?\\C:\\" + deep + L"\\run.trn", L"\\\\?\\C:\\" + deep + L"\\run.trn"},
        {L"\\\\?\\UNC\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep},
        {L"\\\\.\\pipe\\" + deep, L"\\\\.\\pipe\\" + deep},
        {std::wstring(247, L'x'), std::wstring(247, L'x')},
        {L"C:\\" + std::wstring(245, L'x'), L"\\\\?\\C:\\" + std::wstring(245, L'x')},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(long_path_form(c.path) == c.expected) << c.path.size() << " characters";
    }
}

#ifdef _WIN32
// Cases are compared as strings because path equality goes element by element and would take
// C:/data and C:\data for the same.
std::wstring wide(const fs::path& path) { return path.wstring(); }

TEST(PathFromArgument, MakesPathsAbsoluteAndLongOnesExtended) {
    wchar_t here[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, here);
    const std::wstring cwd = here;
    const std::string deep(260, 'd');
    const std::wstring wide_deep(260, L'd');
    struct Case {
        std::string argument;
        std::wstring expected;
    };
    // Dot parts must be resolved before the prefix goes on, since Windows takes them literally
    // behind \\?\. That is why "x/.." disappears from the long drive path, while the argument that
    // already carries the prefix keeps its "\.\" unchanged.
    const Case cases[] = {
        {"C:\\data\\run.trn", L"C:\\data\\run.trn"},
        {"C:/data/./sub/../run.trn", L"C:\\data\\run.trn"},
        {"run.trn", cwd + L"\\run.trn"},
        {"C:\\" + deep + "\\run.trn", L"\\\\?\\C:\\" + wide_deep + L"\\run.trn"},
        {"C:/" + deep + "/x/../run.trn", L"\\\\?\\C:\\" + wide_deep + L"\\run.trn"},
        {"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + wide_deep},
        {"\\\\?\\C:\\" + deep + "\\.\\run.trn", L"\\\\?\\C:\\" + wide_deep + L"\\.\\run.trn"},
        {"\\\\.\\NUL", L"\\\\.\\NUL"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(wide(path_from_argument(c.argument)) == c.expected) << c.argument;
    }
}
#endif

struct Output : ::testing::Test {
    scratch_folder folder;
    // This initializer uses folder, so folder has to stay declared before it.
    fs::path source_path = folder / "in.trn";
    std::FILE* source = nullptr;
    void SetUp() override {
        write_file(source_path, "transient\n");
        source = open_source(source_path);
        ASSERT_NE(source, nullptr);
    }
    // TearDown runs before the members are destroyed, so the source is closed by the time the
    // folder object goes.
    void TearDown() override { std::fclose(source); }
};

TEST_F(Output, ExistingFilesAreOpenedUntouchedUntilEmptied) {
    const fs::path target = folder / "out.csv";
    output_file file;
    // A target that does not exist is reported as missing and must not be created by the attempt.
    EXPECT_EQ(open_existing_output(target, source, file), output_state::missing);
    EXPECT_FALSE(fs::exists(target));

    write_file(target, "old\n");
    // Opening and emptying are separate steps: the old content has to survive the first and go
    // with the second.
    ASSERT_EQ(open_existing_output(target, source, file), output_state::open);
    EXPECT_EQ(read_file(target), "old\n");
    ASSERT_TRUE(empty_output(file));
    std::FILE* stream = output_stream(file, false, 4096);
    ASSERT_NE(stream, nullptr);
    std::fputs("new\n", stream);
    // The stream may still hold the text in its buffer, so the file is read back only after
    // finish_output.
    EXPECT_TRUE(finish_output(stream));
    EXPECT_EQ(read_file(target), "new\n");
}

TEST_F(Output, TheSourceIsRecognisedAndKept) {
    // The same file under different spellings, and below under a second name: comparing path
    // strings would not recognise them all, so the answer has to come from the file itself.
    std::vector<fs::path> names = {source_path, folder / "." / "in.trn"};
    std::error_code no_link;
    fs::create_hard_link(source_path, folder / "hard.trn", no_link);
    // Some file systems have no hard links; the error code then leaves this case out and the
    // others still run.
    if (!no_link) names.push_back(folder / "hard.trn");
    for (const fs::path& name : names) {
        output_file file;
        EXPECT_EQ(open_existing_output(name, source, file), output_state::is_source) << name;
        EXPECT_EQ(open_output(name, source, file), output_state::is_source) << name;
        // Reading the source back after both calls shows that neither emptied it before
        // recognising it.
        EXPECT_EQ(read_file(source_path), "transient\n");
    }
}

TEST_F(Output, FilesThisRunCreatedAreRemovedWhenDiscarded) {
    const fs::path created = folder / "new.csv";
    const fs::path existing = folder / "old.csv";
    write_file(existing, "old\n");
    output_file file;
    ASSERT_EQ(open_output(created, source, file), output_state::open);
    EXPECT_TRUE(file.created);
    // discard_output needs the path as well as the file, and the created flag tells the two cases
    // apart: a file this run made is deleted, one that was there before stays with its content.
    discard_output(file, created);
    EXPECT_FALSE(fs::exists(created));

    ASSERT_EQ(open_output(existing, source, file), output_state::open);
    EXPECT_FALSE(file.created);
    discard_output(file, existing);
    EXPECT_EQ(read_file(existing), "old\n");

    // A missing parent folder is not created, and a folder given as the target is a failure even
    // for open_existing_output, which must not call it missing.
    EXPECT_EQ(open_output(folder / "no folder" / "x.csv", source, file), output_state::failed);
    EXPECT_EQ(open_output(folder.path, source, file), output_state::failed);
    EXPECT_EQ(open_existing_output(folder.path, source, file), output_state::failed);
}

TEST_F(Output, TextStreamsWriteThePlatformsLineEnds) {
    const fs::path target = folder / "text.csv";
    output_file file;
    ASSERT_EQ(open_output(target, source, file), output_state::open);
    // The second argument asks for text mode here; the earlier test passes false.
    std::FILE* stream = output_stream(file, true, 4096);
    ASSERT_NE(stream, nullptr);
    std::fputs("a\nb\n", stream);
    EXPECT_TRUE(finish_output(stream));
    EXPECT_EQ(read_file(target), testing::text_lines("a\nb\n"));
}

TEST(Source, FoldersAndDevicesAreNoTransientFiles) {
    scratch_folder folder;
    // POSIX systems let a folder be opened for reading, so a successful open alone does not prove
    // that there is a file to read.
    EXPECT_EQ(open_source(folder.path), nullptr);
    EXPECT_EQ(open_source(folder / "missing.trn"), nullptr);
#ifdef _WIN32
    EXPECT_EQ(open_source(path_from_argument("NUL")), nullptr);
#else
    // The null device opens without error and reads as empty, so it has to be refused for its
    // kind.
    EXPECT_EQ(open_source("/dev/null"), nullptr);
#endif
}

// A scratch file takes bytes as they are and gives them back, also after
// the end of another file; it leaves nothing behind in the temporary
// folder once closed.
TEST(ScratchFile, KeepsBytesAndLeavesNothingBehind) {
    const auto scratch_names = [] {
        std::set<std::string> names;
#ifdef _WIN32
        const fs::path folders[] = {fs::temp_directory_path()};
#else
        const fs::path folders[] = {fs::temp_directory_path(), "/var/tmp"};
#endif
        for (const fs::path& folder : folders) {
            std::error_code error;
            // With the error code, a folder that is absent or unreadable gives an empty range
            // instead of an exception.
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                const std::string name = entry.path().filename().string();
#ifdef _WIN32
                if (name.starts_with("klx") && name.ends_with(".tmp")) names.insert(name);
#else
                // mkstemp's six characters after the prefix
                if (name.starts_with("korlix-") && name.size() == 13 && name.find('-', 7) == std::string::npos) {
                    // The prefix has seven characters, so six more make 13. A name such as
                    // korlix-ab-123 is as long, but its second hyphen rules it out.
                    names.insert(name);
                }
#endif
            }
        }
        return names;
    };
    // Comparing with the names found beforehand keeps leftovers of earlier runs from failing the
    // test.
    const std::set<std::string> before = scratch_names();
    std::string bytes;
    // The pattern repeats every 251 bytes, out of step with buffers whose size is a power of two,
    // so a lost or doubled buffer would shift it.
    for (std::size_t i = 0; i < (3u << 20); ++i) bytes += static_cast<char>(i * 7 % 251);
    // Text mode on Windows would change these line ends and take 0x1A as the end of the file.
    bytes += "\r\n\x1a\n";
    // release() hands the stream over to the test, which closes it itself below and checks the
    // result.
    std::FILE* scratch = open_scratch_file().release();
    ASSERT_NE(scratch, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), scratch), bytes.size());
    // C requires a repositioning or a flush between writing to a stream and reading from it.
    std::rewind(scratch);
    // The buffer has one byte more than was written, so a count of exactly bytes.size() also shows
    // that nothing follows.
    std::string back(bytes.size() + 1, '\0');
    EXPECT_EQ(std::fread(back.data(), 1, back.size(), scratch), bytes.size());
    back.resize(bytes.size());
    EXPECT_TRUE(back == bytes);
    for (const std::size_t from : {std::size_t{0}, std::size_t{12345}}) {
        const owned_file owned = open_scratch_file();
        std::FILE* const out = owned.get();
        ASSERT_NE(out, nullptr);
        std::fputs("before,", out);
        // Copying starts at the source's current position: from 12345, the output must hold
        // "before," and then everything but the first 12345 bytes. The seek also takes the stream
        // back from the end that the previous read reached.
        ASSERT_EQ(std::fseek(scratch, static_cast<long>(from), SEEK_SET), 0);
        EXPECT_TRUE(append_file(scratch, out));
        EXPECT_EQ(std::ferror(out), 0);
        EXPECT_TRUE(testing::read_back(out) == "before," + bytes.substr(from)) << from;
    }
    // The scan for names comes after this close; the two output files were already closed when
    // their owners went out of scope in the loop.
    EXPECT_EQ(std::fclose(scratch), 0);
    EXPECT_EQ(scratch_names(), before);
}

}  // namespace
}  // namespace korlix
