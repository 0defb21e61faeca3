// What only Windows has: file sharing, wide paths and path spellings.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/cli.hpp"

namespace korlix {
namespace {


// Checks korlix against Windows file handling: sharing modes, names outside the code page, other
// spellings of one file, long paths and the resources inside the exe. Each test that runs the
// program builds its own scratch folder and expects "\r\n" line ends in output and target. Two
// tests need wine's view of the Unix file system and skip themselves elsewhere. Where a message is
// followed by the usage text, only the message and sometimes this ending are compared.
const std::string usage_end = "\r\nPress any key to continue";

const std::string one_step =
    "h\nh\nh\nh\nh\nh\nNUM     6\n"
    "ZEIT\n0.5\n"
    "POTE\n"
    "    12    12.345\n";
// Has no header lines, so it is only valid after one_step; the two together make a file with two
// time steps.
const std::string next_step =
    "ZEIT\n1.5\n"
    "POTE\n"
    "    12      13.5\n";

// A handle that another program might hold on a file.
struct held_file {
    // Is INVALID_HANDLE_VALUE when the open failed. The constructor does not report that, so tests
    // check it before they rely on the hold.
    HANDLE handle;
    held_file(const fs::path& path, DWORD access, DWORD sharing, DWORD disposition)
        : handle(CreateFileW(path.c_str(), access, sharing, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~held_file() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    // A copy would close the same handle a second time.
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
    // With append access but no general write access, the data lands at the end of the file
    // without a seek, right after one_step.
    ASSERT_TRUE(WriteFile(writer.handle, next_step.data(), static_cast<DWORD>(next_step.size()), &written, nullptr));

    // The writer is still open here. Windows lets the program open the source only if it in turn
    // shares writing and deleting, since the writer already holds both rights.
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
    // Sharing mode 0 makes every other open of the file fail while the handle lives. Declared
    // after folder, it is closed before the folder object is destroyed.
    held_file locker(target, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(locker.handle, INVALID_HANDLE_VALUE);

    const program_run run = run_korlix({utf8(source), "POTE", "12", utf8(target)});
    EXPECT_EQ(run.exit_status, 1);
    // The search starts at 2 to skip the line end that opens the message, so the cut keeps the
    // first line with both its line ends. Without a second line end, npos + 2 wraps to 1 and the
    // comparison fails.
    EXPECT_EQ(run.output.substr(0, run.output.find("\r\n", 2) + 2),
              "\r\nUnable to open file <" + utf8(target) + ">. Maybe it's locked by another program?!\r\n");
    EXPECT_TRUE(run.output.ends_with(usage_end));
}

TEST(Windows, PathsOutsideTheAnsiCodePage) {
    scratch_folder folder;
    // Code page 1252 has the a-umlaut and the euro sign but no Omega, so a path that went through
    // it on the way would name another file.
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
    // Changes only a to z, for example 'q' (113) to 'Q' (81). The bytes of other UTF-8 characters
    // stay as they are.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    std::string slashes = utf8(source);
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    for (const std::string& same : {upper, slashes, utf8(folder / "QUELLE.TRN")}) {
        const program_run run = run_korlix({utf8(source), "POTE", "12", same});
        EXPECT_EQ(run.exit_status, 1) << same;
        // The message must repeat the spelling that was typed, not the name under which the source
        // was recognized.
        EXPECT_TRUE(run.output.starts_with("\r\nUnable to open file <" + same + ">. It is the source file?!\r\n"))
            << run.output;
        EXPECT_EQ(read_file(source), one_step) << same;
    }
}

// Under wine: the same file reached through drive Z:, which maps the Unix
// root. Empty on Windows itself.
std::wstring unix_drive_path(const fs::path& path) {
    using unix_name_of = char* (*)(const wchar_t*);
    // Looked up at run time because only wine's kernel32 exports it; linking to it directly would
    // keep the test from starting on Windows.
    const auto unix_name = reinterpret_cast<unix_name_of>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) return {};
    char* name = unix_name(path.c_str());
    if (name == nullptr) return {};
    std::wstring z = L"Z:";
    // Turns "/home/x" into "Z:\home\x".
    for (const char* c = name; *c != '\0'; ++c) z += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    // Wine allocates the name on the process heap and leaves it to the caller to free.
    HeapFree(GetProcessHeap(), 0, name);
    return z;
}

TEST(Windows, AHardLinkThroughAnotherDriveIsTheSource) {
    // Wine gives a file the volume serial number of the drive its Unix path
    // lies under: a link beside drive_c, reached through Z:, has other file
    // ids than the source on C:. The byte-range lock sees one file.
    scratch_folder folder;
    const fs::path source = folder / "src.trn";
    write_file(source, one_step);
    const std::wstring z_folder = unix_drive_path(folder.path);
    // Drive C: can appear in the Unix path as a link under dosdevices or as the folder drive_c.
    // Either way the text before the match is the folder that holds drive_c. On Windows z_folder
    // is empty, neither search matches and the test is skipped.
    std::size_t drive_c = z_folder.find(L"\\dosdevices\\");
    if (drive_c == std::wstring::npos) drive_c = z_folder.find(L"\\drive_c\\");
    if (drive_c == std::wstring::npos) GTEST_SKIP() << "needs wine's drive Z:";
    const fs::path beside = fs::path(z_folder.substr(0, drive_c)) / folder.path.filename();
    fs::create_directories(beside);
    const fs::path link = beside / L"h3.trn";
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), source.c_str(), nullptr));

    const program_run run = run_korlix({utf8(source), "POTE", "12", utf8(link)});
    std::error_code ignored;
    // This folder lies outside the scratch folder, so it needs its own removal. With the error
    // code a failed clean-up does not throw and hide the result of the run.
    fs::remove_all(beside, ignored);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(run.output.starts_with("\r\nUnable to open file <" + utf8(link) + ">. It is the source file?!\r\n"))
        << run.output;
    EXPECT_EQ(read_file(source), one_step);
}

TEST(Windows, AFullDiskIsReportedWhateverTheRuntime) {
    scratch_folder folder;
    const fs::path source = folder / "src.trn";
    write_file(source, one_step + next_step);
    // An empty path means there is no wine, and then no /dev/full behind Z: either.
    if (unix_drive_path(folder.path).empty()) GTEST_SKIP() << "needs wine's drive Z: and /dev/full";
    const program_run run = run_korlix({utf8(source), "POTE", "12", "Z:\\dev\\full"});
    EXPECT_EQ(run.exit_status, 1);
    // Compared as a whole: after a write failure no usage text may follow.
    EXPECT_EQ(run.output, "\r\nUnable to write file <Z:\\dev\\full>?!\r\n");
}

TEST(Windows, ADataTypeMatchesOnlyWhatTheCodePageHoldsExactly) {
    // The ANSI code page (1252 here) has no Omega and no kanji: without care
    // they become "O" and "?", and match other blocks.
    scratch_folder folder;
    const fs::path source = folder / "types.trn";
    const fs::path target = folder / "out.csv";
    // The literal is split after \xC4 because B, C and D are hex digits too and would be read as
    // part of the escape.
    write_file(source, "h\nh\nh\nh\nh\nh\nNUM     6\nZEIT\n0.5\n"
                       "OABC\n    12       1.0\n????\n    12       2.0\n\xC4" "BCD\n    12       3.0\n");
    if (GetACP() != 1252) GTEST_SKIP() << "written for code page 1252";
    struct Case {
        std::string type;
        std::string expected;
    };
    const Case cases[] = {
        {"OABC", "0.500000,1.000000\r\n"},
        {"\u03A9ABC", ""},
        {"\u65E5\u672C\u8A9E\u672C", ""},
        {"\u00C4" "BCD", "0.500000,3.000000\r\n"},
    };
    for (const Case& c : cases) {
        const program_run run = run_korlix({utf8(source), c.type, "12", utf8(target)});
        EXPECT_EQ(run.exit_status, 0) << c.type;
        EXPECT_EQ(run.output, "") << c.type;
        EXPECT_EQ(read_file(target), c.expected) << c.type;
    }
}

TEST(Windows, ADeviceIsNoTransientFile) {
    scratch_folder folder;
    const fs::path target = folder / "out.csv";
    write_file(target, "keep\r\n");
    // The null device by its plain name and by its device path; both must be refused before the
    // target is emptied.
    for (const std::string device : {"NUL", "\\\\.\\NUL"}) {
        const program_run run = run_korlix({device, "POTE", "12", utf8(target)}, "", std::chrono::seconds(30));
        EXPECT_EQ(run.exit_status, 1) << device;
        EXPECT_TRUE(run.output.starts_with("\r\nUnable to open file <" + device + ">?!\r\n")) << run.output;
        EXPECT_EQ(read_file(target), "keep\r\n") << device;
    }
}

TEST(Windows, PathsLongerThanWindowsTakesPlainly) {
    scratch_folder folder;
    fs::path deep = folder.path;
    while (deep.wstring().size() < 280) deep /= std::wstring(40, L'm');
    fs::create_directories(fs::path(L"\\\\?\\" + deep.wstring()));
    const fs::path source = deep / "Grundwasserst\u00E4nde.trn";
    const fs::path target = deep / "Ergebnis.csv";
    ASSERT_GT(utf8(target).size(), 300u);
    write_file(fs::path(L"\\\\?\\" + source.wstring()), one_step + next_step);

    // Here the paths go in without the prefix, as a user would type them, so the program itself
    // has to cope with their length.
    const program_run run = run_korlix({utf8(source), "POTE", "12", utf8(target)});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(read_file(fs::path(L"\\\\?\\" + target.wstring())), "0.500000,12.345000\r\n1.500000,13.500000\r\n");
    std::error_code ignored;
    // Removed through the prefixed path, because the names below the folder are too long for plain
    // calls.
    fs::remove_all(fs::path(L"\\\\?\\" + folder.path.wstring()), ignored);
}

TEST(Windows, TheExeDeclaresLongPathsAndItsVersion) {
    const std::wstring exe = fs::path(std::getenv("KORLIX_PROGRAM")).wstring();
    // Loaded as data only: the resources can be read, but none of the program's code runs.
    HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    const auto* text = static_cast<const char*>(LockResource(LoadResource(image, manifest)));
    // The resource is not closed by a zero, so its size sets the length. The copy must be made
    // before FreeLibrary, which takes away the memory that text points to.
    const std::string manifest_text(text, SizeofResource(image, manifest));
    FreeLibrary(image);
    EXPECT_NE(manifest_text.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true"),
              std::string::npos);
    EXPECT_NE(manifest_text.find("supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\""), std::string::npos);

    DWORD ignored = 0;
    std::string version(GetFileVersionInfoSizeW(exe.c_str(), &ignored), '\0');
    // The size is 0 when the exe has no version resource.
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
    wchar_t* product = nullptr;
    UINT length = 0;
    // On success product points into version and is no copy, so the buffer has to outlive the
    // comparison below.
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                               reinterpret_cast<void**>(&product), &length));
    EXPECT_TRUE(std::wstring(product) == L"korlix");
}

}  // namespace
}  // namespace korlix
