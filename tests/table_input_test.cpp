// What korlix-table reads and writes besides the scan: series files in the
// encodings editors write, standard input, closed standard streams, the
// files of --each however many and however named, and the reasons it gives
// when a file fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli.hpp"

namespace korlix {
namespace {


const std::string transient =
    "h\nh\nh\nh\nh\nh\nNUM     6\n"
    "ZEIT\n0.5\n"
    "POTE\n     1       1.5     2       2.5     3       3.5\n"
    "KONZ\n     1      10.0     2      20.0\n"
    " BLK\n     7       7.5\n"
    "ZEIT\n1.5\n"
    "POTE\n     1       1.6     2       2.6     3       3.6\n";

// UTF-16 bytes with or without a byte order mark.
std::string utf16(std::u16string_view text, bool little_endian, bool mark) {
    std::string bytes;
    if (mark) bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += little_endian ? low : high;
        bytes += little_endian ? high : low;
    }
    return bytes;
}

struct Input : ::testing::Test {
    scratch_folder folder;
    fs::path source = folder / "run.trn";
    std::string src = utf8(source);
    void SetUp() override { write_file(source, transient); }
};

// A series file as editors and shells write it: each reads as the same
// lines in UTF-8 would.
TEST_F(Input, SeriesFilesInTheEncodingsEditorsWrite) {
    const std::string wide_header = text_lines("label,POTE:1,KONZ:2\n0.500000,1.500000,20.000000\n1.500000,1.600000,\n");
    struct Case {
        std::string name;
        std::string bytes;
        std::string table;
    };
    const Case cases[] = {
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBFPOTE:1\r\nKONZ:2\r\n", wide_header},
        {"UTF-16 LE (PowerShell)", utf16(u"POTE:1\r\nKONZ:2\r\n", true, true), wide_header},
        {"UTF-16 BE", utf16(u"POTE:1\nKONZ:2", false, true), wide_header},
        {"a named first line after the mark", "\xEF\xBB\xBFW1=POTE:1\n", text_lines("label,W1\n0.500000,1.500000\n1.500000,1.600000\n")},
        {"a type that begins with a blank", " BLK:7\n", text_lines("label, BLK:7\n0.500000,7.500000\n")},
    };
    for (const Case& c : cases) {
        write_file(folder / "series.txt", c.bytes);
        const program_run run = run_korlix_table({src, "--series-file", utf8(folder / "series.txt")});
        EXPECT_EQ(run.exit_status, 0) << c.name << ": " << run.errors;
        EXPECT_EQ(run.output, c.table) << c.name;
    }

    // UTF-16 that takes more bytes as UTF-8 (names written in the code page
    // on Windows): the table of the same file in UTF-8.
    const std::u16string euros = u"\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC=POTE:1\n";
    write_file(folder / "series.txt", utf16(euros, true, true));
    const program_run from_utf16 = run_korlix_table({src, "--series-file", utf8(folder / "series.txt")});
    write_file(folder / "series.txt", "\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC\u20AC=POTE:1\n");
    const program_run from_utf8 = run_korlix_table({src, "--series-file", utf8(folder / "series.txt")});
    EXPECT_EQ(from_utf16.exit_status, 0) << from_utf16.errors;
    EXPECT_EQ(from_utf16.output, from_utf8.output);
    EXPECT_NE(from_utf8.output.find("0.500000,1.500000"), std::string::npos) << from_utf8.output;

    // UTF-16 without its mark cannot be told from binary: refused, and the
    // message says what it may be.
    write_file(folder / "series.txt", utf16(u"POTE:1\n", true, false));
    const program_run no_mark = run_korlix_table({src, "--series-file", utf8(folder / "series.txt")});
    EXPECT_EQ(no_mark.exit_status, 2);
    EXPECT_NE(no_mark.errors.find("UTF-16"), std::string::npos) << no_mark.errors;
    EXPECT_EQ(no_mark.output, "");
}

TEST_F(Input, SeriesFilesThatCannotBeReadNameTheReason) {
    const fs::path target = folder / "out.csv";
    struct Case {
        std::string path;
        std::string says;
    };
    std::vector<Case> cases = {
        {utf8(folder / "missing.txt"), "cannot read the series file <" + utf8(folder / "missing.txt") + ">: "},
        {utf8(folder.path), "it is a folder"},
    };
#ifdef __linux__
    cases.push_back({"/proc/self/mem", "Input/output error"});
#endif
    for (const Case& c : cases) {
        const program_run run = run_korlix_table({src, "--series-file", c.path, "-o", utf8(target)});
        EXPECT_EQ(run.exit_status, 1) << c.path;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("usage"), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(target)) << c.path;
    }
}

TEST_F(Input, StandardInputAsTheTransientFileOrTheSeriesFile) {
    const program_run piped = run_korlix_table({"-", "POTE:2", "--format", "long"}, transient);
    EXPECT_EQ(piped.exit_status, 0) << piped.errors;
    EXPECT_EQ(piped.output, text_lines("label,series,type,no,value\n0.500000,POTE:2,POTE,2,2.500000\n"
                                       "1.500000,POTE:2,POTE,2,2.600000\n"));

    const program_run listed = run_korlix_table({src, "--series-file", "-"}, "W3=POTE:3\n");
    EXPECT_EQ(listed.exit_status, 0) << listed.errors;
    EXPECT_EQ(listed.output, text_lines("label,W3\n0.500000,3.500000\n1.500000,3.600000\n"));

    const program_run both = run_korlix_table({"-", "--series-file", "-"}, transient);
    EXPECT_EQ(both.exit_status, 2);
    EXPECT_NE(both.errors.find("standard input (-) can be read once"), std::string::npos) << both.errors;
}

// Names beyond ASCII stand in the header and in --each file names.
// (On Windows a table is in the ANSI code page: there the Windows suite
// tests what it holds and what it cannot.)
TEST_F(Input, NamesWithLettersBeyondAscii) {
#ifndef _WIN32
    const program_run run = run_korlix_table({src, "S\u00FCd=POTE:1", "\u041A\u0440\u0430\u0439=POTE:2"});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_TRUE(run.output.starts_with("label,S\u00FCd,\u041A\u0440\u0430\u0439\n")) << run.output;
#endif
    const fs::path wells = folder / "wells";
    const program_run each = run_korlix_table({src, "S\u00FCd=POTE:1", "--each", utf8(wells) + "/{name}.csv"});
    EXPECT_EQ(each.exit_status, 0) << each.errors;
    EXPECT_EQ(read_file(wells / fs::path(u8"S\u00FCd.csv")), text_lines("0.500000,1.500000\n1.500000,1.600000\n"));

    for (const std::string name : {"a\u00A0b", "a\u2028b", "\u00BFb", "a\xC3", "a\xFF"}) {
        const program_run refused = run_korlix_table({src, name + "=POTE:1"});
        EXPECT_EQ(refused.exit_status, 2) << name;
        EXPECT_NE(refused.errors.find("a name holds letters"), std::string::npos) << refused.errors;
    }
}

// Windows keeps these names for devices: a file so named is no file. They
// are refused everywhere, so that a series file works alike on every
// platform.
TEST_F(Input, DeviceNamesAreRefusedInEachFileNames) {
    for (const std::string name : {"nul", "NUL", "AUX", "con", "Com1", "LPT1", "prn", "lpt9"}) {
        for (const std::string pattern : {"{name}.csv", "{name}", "{name}.x.csv"}) {
            const program_run run = run_korlix_table(
                {src, name + "=POTE:3", "W7=POTE:1", "--each", utf8(folder.path) + "/" + pattern});
            EXPECT_EQ(run.exit_status, 2) << name << " " << pattern;
            EXPECT_NE(run.errors.find("device name"), std::string::npos) << run.errors;
        }
    }
    EXPECT_FALSE(fs::exists(folder / "W7.csv"));
    // Names that only begin like one are names.
    const program_run run = run_korlix_table({src, "nullable=POTE:3", "COM10=POTE:1", "--each", utf8(folder.path) + "/{name}.csv"});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_TRUE(fs::exists(folder / "nullable.csv"));
    EXPECT_TRUE(fs::exists(folder / "COM10.csv"));
}

// Two --each names that lead to one file: refused before any file is
// created or emptied.
TEST_F(Input, EachFilesThatAreOneFileByALinkAreRefused) {
    write_file(folder / "A.csv", "old\n");
    std::error_code no_link;
    fs::create_symlink("A.csv", folder / "B.csv", no_link);
    if (no_link) fs::create_hard_link(folder / "A.csv", folder / "B.csv", no_link);
    if (no_link) GTEST_SKIP() << "no links here";
    for (const std::string target : {"B.csv", "C.csv"}) {
        if (target == "C.csv") fs::create_hard_link(folder / "A.csv", folder / "C.csv");
        const program_run run = run_korlix_table(
            {src, "A=POTE:1", target.substr(0, 1) + "=KONZ:2", "N=POTE:2", "--each", utf8(folder.path) + "/{name}.csv"});
        EXPECT_EQ(run.exit_status, 1) << target;
        EXPECT_NE(run.errors.find("are one file"), std::string::npos) << run.errors;
        EXPECT_EQ(read_file(folder / "A.csv"), "old\n");
        EXPECT_FALSE(fs::exists(folder / "N.csv"));
    }
}

TEST_F(Input, EachCreatesMissingFoldersAndRemovesThemWhenItFails) {
    const fs::path wells = folder / "wells";
    const program_run run = run_korlix_table({src, "POTE:1", "KONZ:2", "--each", utf8(wells) + "/{type}/no_{no}.csv"});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(read_file(wells / "POTE" / "no_1.csv"), text_lines("0.500000,1.500000\n1.500000,1.600000\n"));
    EXPECT_EQ(read_file(wells / "KONZ" / "no_2.csv"), text_lines("0.500000,20.000000\n"));

    // The second file's folder cannot be made (a link to nowhere stands in
    // its place): the first file and its folders, made by this run, go again.
    const fs::path out = folder / "out";
    fs::create_directory(out);
    std::error_code no_link;
    fs::create_directory_symlink(folder / "nowhere", out / "B", no_link);
    if (no_link) GTEST_SKIP() << "no links here";
    const program_run failed = run_korlix_table({src, "A=POTE:1", "B=KONZ:2", "--each", utf8(out) + "/{name}/x/y.csv"});
    EXPECT_EQ(failed.exit_status, 1);
    EXPECT_NE(failed.errors.find("cannot create the folder for <" + utf8(out) + "/B/x/y.csv>: "), std::string::npos)
        << failed.errors;
    EXPECT_FALSE(fs::exists(out / "A"));
    EXPECT_TRUE(fs::is_symlink(out / "B"));
}

// Every failure to create or write a file carries the system's reason.
TEST_F(Input, FileFailuresCarryTheSystemsReason) {
    const program_run folder_missing = run_korlix_table({src, "POTE:1", "-o", utf8(folder / "none" / "x.csv")});
    EXPECT_EQ(folder_missing.exit_status, 1);
    EXPECT_NE(folder_missing.errors.find("> for writing: "), std::string::npos) << folder_missing.errors;
    EXPECT_GT(folder_missing.errors.size(), folder_missing.errors.find("> for writing: ") + 20) << folder_missing.errors;

    const program_run source_missing = run_korlix_table({utf8(folder / "none.trn"), "POTE:1"});
    EXPECT_EQ(source_missing.exit_status, 1);
    EXPECT_NE(source_missing.errors.find("none.trn>: "), std::string::npos) << source_missing.errors;

#ifdef __linux__
    const program_run full = run_korlix_table({src, "POTE:1", "--each", "/dev/full"});
    EXPECT_EQ(full.exit_status, 1);
    EXPECT_NE(full.errors.find("writing </dev/full> failed: No space left on device"), std::string::npos) << full.errors;
#endif
}

#ifndef _WIN32
// A launcher script that runs the program under a shell's redirection or
// limit, before whatever launcher the suite already uses.
struct launcher_script {
    std::string before;
    launcher_script(const fs::path& path, const std::string& body) {
        write_file(path, "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all);
        const char* given = std::getenv("KORLIX_LAUNCHER");
        before = given == nullptr ? "" : given;
        setenv("KORLIX_LAUNCHER", (utf8(path) + " " + before).c_str(), 1);
    }
    ~launcher_script() { setenv("KORLIX_LAUNCHER", before.c_str(), 1); }
};

TEST_F(Input, AClosedStandardOutputIsNamed) {
    launcher_script closed(folder / "closed.sh", "exec \"$@\" >&-");
    const program_run run = run_korlix_table({src, "POTE:1"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.errors.find("standard output is closed"), std::string::npos) << run.errors;
    EXPECT_EQ(read_file(source), transient);

    const program_run to_file = run_korlix_table({src, "POTE:1", "-o", utf8(folder / "out.csv")});
    EXPECT_EQ(to_file.exit_status, 0) << to_file.errors;
    EXPECT_EQ(read_file(folder / "out.csv"), "label,POTE:1\n0.500000,1.500000\n1.500000,1.600000\n");
}

// Every output against every input and every other output, standard
// input and output included, by any name or link, existing or not yet:
// refused before anything is created or emptied.
TEST_F(Input, NoOutputIsAnInputOrAnotherOutput) {
    const fs::path obs = folder / "obs.csv";
    const fs::path series = folder / "ser.txt";
    const std::string measured = "series,time,observed\nPOTE:1,1.0,1.5\n";
    const std::string listed = "POTE:1\n";
    const std::string o = utf8(obs);
    const std::string x = utf8(folder / "x.csv");
    // y.csv leads to x.csv, which is not there yet.
    std::error_code no_link;
    fs::create_symlink("x.csv", folder / "y.csv", no_link);
    if (no_link) GTEST_SKIP() << "no links here";
    const std::string y = utf8(folder / "y.csv");
    // C leads to the folder A, which the run would make.
    fs::create_symlink("A", folder / "C", no_link);
    const std::string through_new = utf8(folder / "new") + "/../ser.txt";
    const struct {
        std::string redirect;  // of the shell that runs the program
        std::vector<std::string> arguments;
        std::string says;
    } cases[] = {
        {"", {src, "--observations", o, "-o", x, "--instructions", y}, "-o and --instructions name one file, <" + y},
        {"", {src, "--observations", o, "-o", x, "--fit", y}, "-o and --fit name one file"},
        {"", {src, "--observations", o, "-o", y, "--observation-data", x}, "-o and --observation-data name one file"},
        {"", {src, "--observations", o, "--fit", "-"}, "-o and --fit name one file, standard output"},
        {"", {src, "--observations", o, "--fit", "/dev/stdout"}, "-o and --fit name one file"},
        {"<" + o, {src, "--observations", "-", "-o", o}, "<" + o + "> is the observation file (read from standard input)"},
        {"<" + utf8(series), {src, "--series-file", "-", "-o", utf8(series)}, "is the series file (read from standard input)"},
        {"<" + o, {src, "POTE:1", "--observations", "-", "--fit", o}, "is the observation file (read from standard input)"},
        {">>" + o, {src, "--observations", o}, "standard output is the observation file <" + o + ">"},
        {">>" + utf8(series), {src, "--series-file", utf8(series)}, "standard output is the series file"},
        {">>" + utf8(series), {"--list", src, "-o", "-"}, ""},
        {">>" + src, {src, "POTE:1"}, "standard output is the transient file itself"},
        // Names that lead elsewhere once the folders the run makes exist.
        {"", {src, "--series-file", utf8(series), "--each", through_new}, "is the series file <"},
        {"<" + utf8(series), {src, "--series-file", "-", "--each", through_new}, "is the series file (read from standard input)"},
        {"", {src, "A=POTE:1", "C=KONZ:2", "--each", utf8(folder.path) + "/{name}/x.csv"}, "are one file"},
    };
    for (const auto& c : cases) {
        write_file(obs, measured);
        write_file(series, listed);
        launcher_script shell(folder / "shell.sh", "exec \"$@\" " + c.redirect);
        const program_run run = run_korlix_table(c.arguments);
        if (c.says.empty()) {
            EXPECT_EQ(run.exit_status, 0) << c.redirect << ": " << run.errors;
            continue;
        }
        EXPECT_EQ(run.exit_status, 1) << c.says << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(read_file(obs), measured) << c.says;
        EXPECT_EQ(read_file(series), listed) << c.says;
        EXPECT_EQ(read_file(source), transient) << c.says;
        EXPECT_FALSE(fs::exists(folder / "x.csv")) << c.says;
        EXPECT_FALSE(fs::exists(folder / "new")) << c.says;
        EXPECT_FALSE(fs::exists(folder / "A")) << c.says;
    }
}

// More files than the process may hold open: all of them written.
TEST_F(Input, EachWritesMoreFilesThanTheProcessMayHoldOpen) {
    std::string many = "h\nh\nh\nh\nh\nh\nNUM     6\n";
    for (int step = 0; step < 3; ++step) {
        many += "ZEIT\n" + std::to_string(step) + "\nPOTE\n";
        for (int node = 1; node <= 1100; ++node) {
            char line[32];
            std::snprintf(line, sizeof line, "%6d%10d\n", node, node * 10 + step);
            many += line;
        }
    }
    write_file(source, many);
    launcher_script limited(folder / "limited.sh", "ulimit -n 64 && exec \"$@\"");
    const fs::path wells = folder / "e";
    const program_run run = run_korlix_table({src, "POTE:1..1100", "--each", utf8(wells) + "/{no}.csv"});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    for (const int node : {1, 64, 1019, 1100}) {
        EXPECT_EQ(read_file(wells / (std::to_string(node) + ".csv")),
                  "0.000000," + std::to_string(node * 10) + ".000000\n1.000000," + std::to_string(node * 10 + 1) +
                      ".000000\n2.000000," + std::to_string(node * 10 + 2) + ".000000\n")
            << node;
    }
}
#endif

// 100,000 files in one run, each what korlix writes for its series (2,000
// under Windows, where creating files takes far longer).
TEST_F(Input, EachWritesAHundredThousandFiles) {
#ifdef _WIN32
    constexpr int count = 2'000;
#else
    constexpr int count = 100'000;
#endif
    std::string many = "h\nh\nh\nh\nh\nh\nNUM     6\nZEIT\n0.5\nPOTE\n";
    for (int node = 1; node <= count; node += 5) {
        char line[96];
        std::snprintf(line, sizeof line, "%6d%10d%6d%10d%6d%10d%6d%10d%6d%10d\n", node, node, node + 1, node + 1,
                      node + 2, node + 2, node + 3, node + 3, node + 4, node + 4);
        many += line;
    }
    write_file(source, many);
    const fs::path wells = folder / "e";
    const program_run run =
        run_korlix_table({src, "POTE:1.." + std::to_string(count), "--each", utf8(wells) + "/{no}.csv"});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(wells)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, count);
    for (const int node : {1, 1234, count - 1, count}) {
        const program_run korlix = run_korlix({src, "POTE", std::to_string(node), utf8(folder / "k.csv")});
        EXPECT_EQ(read_file(wells / (std::to_string(node) + ".csv")), read_file(folder / "k.csv")) << node;
    }
}

// Options given twice, empty, or with a value they do not take.
TEST_F(Input, OptionsThatCannotMeanAnything) {
    write_file(folder / "keep.csv", "keep\n");
    const std::string keep = utf8(folder / "keep.csv");
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    const Case cases[] = {
        {{src, "POTE:1", "-o", keep, "-o", keep}, "option -o is given twice"},
        {{src, "POTE:1", "--output=" + keep, "-o", keep}, "option -o is given twice"},
        {{src, "POTE:1", "-o", ""}, "option -o needs a value, not an empty text"},
        {{src, "POTE:1", "--format", "long", "--format", "wide"}, "is given twice"},
        {{src, "POTE:1", "--format", "long", "--each", utf8(folder.path) + "/{no}.csv"}, "it takes no --format"},
        {{src, "POTE:1", "--no-header=yes"}, "option --no-header takes no value"},
        {{src, "POTE:1", "--help=me"}, "option --help takes no value"},
        {{src, "POTE:1", "-hx"}, "unknown option -hx"},
        {{src, "POTE:7:8"}, "a data type cannot hold ':'"},
        {{src, "W=POTE:7:8"}, "a data type cannot hold ':'"},
    };
    for (const Case& c : cases) {
        const program_run run = run_korlix_table(c.arguments);
        EXPECT_EQ(run.exit_status, 2) << c.says;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "") << c.says;
    }
    EXPECT_EQ(read_file(folder / "keep.csv"), "keep\n");
    EXPECT_FALSE(fs::exists(folder / "1.csv"));
}

}  // namespace
}  // namespace korlix
