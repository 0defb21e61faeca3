// korlix-table on Windows: one CSV in one encoding, the transient file's
// own (the ANSI code page), whatever encoding the series come in.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/cli.hpp"

namespace korlix {
namespace {


TEST(WindowsTable, OneCsvInTheCodePageOfTheTransientFile) {
    if (GetACP() != 1252) GTEST_SKIP() << "written for code page 1252";
    scratch_folder folder;
    const fs::path source = folder / "run.trn";
    // As a simulation writes it in code page 1252: "März", "ÄNDE".
    write_file(source, "h\nh\nh\nh\nh\nh\nNUM     6\nDATUM\nM\xE4rz 2026\n\xC4NDE\n     7       1.5\n");
    const std::string src = utf8(source);

    const program_run run = run_korlix_table({src, "\u00C4NDE:7", "--format", "long"});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.output, "label,series,type,no,value\r\nM\xE4rz 2026,\xC4NDE:7,\xC4NDE,7,1.500000\r\n");

    // A series file in the code page or in UTF-8 means the same series.
    for (const std::string line : {"\xC4NDE:7\r\n", "\xEF\xBB\xBF\xC3\x84NDE:7\r\n", "\xC3\x84NDE:7\n"}) {
        write_file(folder / "series.txt", line);
        const program_run listed = run_korlix_table({src, "--series-file", utf8(folder / "series.txt")});
        EXPECT_EQ(listed.exit_status, 0) << listed.errors;
        EXPECT_EQ(listed.output, "label,\xC4NDE:7\r\nM\xE4rz 2026,1.500000\r\n") << line;
    }

    // What the code page cannot hold cannot stand in the table.
    const program_run refused = run_korlix_table({src, "\u041A\u0440\u0430\u0439=\u00C4NDE:7"});
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_NE(refused.errors.find("code page 1252 cannot hold it"), std::string::npos) << refused.errors;
}

// Every spelling of one output not yet there is one file to the guard: the
// table is never lost to a second output of another spelling.
TEST(WindowsTable, EverySpellingOfANewFileIsOneFile) {
    scratch_folder folder;
    const fs::path source = folder / "run.trn";
    write_file(source, "h\nh\nh\nh\nh\nh\nNUM     6\nZEIT\n1\nPOTE\n     7       1.5\n");
    write_file(folder / "obs.csv", "series,time\nPOTE:7,1\n");
    const std::string plain = utf8(folder / "x.csv");
    std::string upper = plain;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    std::string slashes = plain;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    for (const std::string& other : {"\\\\?\\" + plain, "\\\\.\\" + plain, upper, slashes, plain + ".",
                                     plain + " ", utf8(folder / "sub" / ".." / "x.csv")}) {
        fs::remove(folder / "x.csv");
        const program_run run = run_korlix_table(
            {utf8(source), "--observations", utf8(folder / "obs.csv"), "-o", plain, "--fit", other});
        EXPECT_EQ(run.exit_status, 1) << other << ": " << run.errors;
        EXPECT_NE(run.errors.find("-o and --fit name one file"), std::string::npos) << other << ": " << run.errors;
        EXPECT_FALSE(fs::exists(folder / "x.csv")) << other;
    }
}

}  // namespace
}  // namespace korlix
