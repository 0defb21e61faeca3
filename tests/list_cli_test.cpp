// korlix-table --list as a user runs it, and the warnings for series that
// find nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/json_reader.hpp"
#include "support/cli.hpp"

namespace korlix {
namespace {

using testing::json_value;
using testing::read_json;


// The parts are looked for one by one, so the report may hold other lines between them. Each part
// is a whole row or the start of one, which makes the column widths part of what is tested.
TEST(ListCli, TheReadableReportOfTheExample) {
    const program_run run = run_korlix_table({"--list", example});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string& report = run.output;
    for (const std::string part :
         {"Size      1,816 bytes, 47 lines", "          7  NUM     6", "Width     6 columns per number",
          "Steps     1 date pairs, 3 time pairs", "Labels    first 2026-12-01 08:00:00, last 2.500000; 0 neither",
          "Type  First line  Blocks  Data lines  Numbers  Lowest  Highest  Gapless  Repeats  Lowest value  Highest value  No value",
          "POTE  POTE             4          12       12       1       12      yes        0     92.908300     100.496600         0"}) {
        EXPECT_NE(report.find(text_lines(part)), std::string::npos) << part << "\n" << report;
    }
}

// The CSV goes to a file through -o and is compared whole, header included; the JSON is parsed, so
// its layout and the order of its keys are free.
TEST(ListCli, CsvAndJsonForScripts) {
    scratch_folder folder;
    const program_run csv = run_korlix_table({"--list=csv", example, "-o", utf8(folder / "types.csv")});
    EXPECT_EQ(csv.exit_status, 0) << csv.errors;
    EXPECT_EQ(read_file(folder / "types.csv"),
              text_lines("type,first_line,blocks,data_lines,numbers,lowest_number,highest_number,gapless,repeats,"
                         "lowest_value,highest_value,no_value\n"
                         "POTE,POTE,4,12,12,1,12,true,0,92.908300,100.496600,0\n"
                         "KONZ,KONZ,4,12,12,1,12,true,0,0.000000,3.030000,0\n"));

    const program_run run = run_korlix_table({"--list=json", example});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    const json_value report = read_json(run.output);
    EXPECT_EQ(report["file"]["bytes"].number, 1816);
    EXPECT_EQ(report["file"]["lines"].number, 47);
    // The header list counts from 0, so entry 6 is the seventh line, the one that gives the number
    // width.
    EXPECT_EQ(report["file"]["header"][6].text, "NUM     6");
    EXPECT_EQ(report["file"]["number_width"].number, 6);
    EXPECT_EQ(report["steps"]["date_pairs"].number, 1);
    EXPECT_EQ(report["steps"]["last_label"].text, "2.500000");
    // Types stand in the same order as in the CSV above: POTE first, KONZ second.
    const json_value& konz = report["types"][1];
    EXPECT_EQ(konz["type"].text, "KONZ");
    EXPECT_TRUE(konz["usable"].boolean);
    EXPECT_EQ(konz["blocks"].number, 4);
    EXPECT_EQ(konz["numbers"]["count"].number, 12);
    EXPECT_TRUE(konz["numbers"]["gapless"].boolean);
    EXPECT_EQ(konz["values"]["highest"].number, 3.03);
}

// A file that is no transient file gets a report that says so.
TEST(ListCli, NoTransientFile) {
    scratch_folder folder;
    struct Case {
        std::string bytes;
        std::string says;
    };
    // The bytes with NULs need their length of 12 given, or the string would end at the first NUL.
    // The literal is split after \x7F because the E that follows is a hexadecimal digit and would
    // be read into the escape.
    const Case cases[] = {
        {"one\ntwo\n", "not a transient file"},
        {std::string("\x7F" "ELF\0\0\0\x01\x02\n\xFF\xFE", 12), "not a transient file"},
        {"a\nb\nc\nd\ne\nf\nNUM 6\nZEIT\n1\nno blocks here\n", "No data blocks."},
        // Text with a block's shape: no number width, or no step.
        {"# korlix\n\nText.\n\n```sh\ncmake\n```\nZEIT\n1\n```\n1 2 3\n",
         "not a transient file: its seventh line does not begin with NUM"},
        {"a\nb\nc\nd\ne\nf\nNUM 6\nPOTE\n     1       1.0\n", "not a transient file: it has no date or time pair"},
    };
    for (const Case& c : cases) {
        write_file(folder / "odd.bin", c.bytes);
        const program_run run = run_korlix_table({"--list", utf8(folder / "odd.bin")});
        // Without --strict, a report that finds no transient file is still a successful run.
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        const program_run json = run_korlix_table({"--list=json", utf8(folder / "odd.bin")});
        const json_value report = read_json(json.output);
        EXPECT_EQ(report["types"].items.size(), 0u);
        // Only the third case is a transient file: its seventh line begins with NUM and it has a
        // time pair, though no block. This one flag decides both what the JSON must say and how
        // --strict must end.
        const bool transient = c.says == "No data blocks.";
        EXPECT_EQ(report["file"]["transient"].boolean, transient) << json.output;
        // --strict fails on a file that is not transient, but not on a transient file without data
        // blocks.
        const program_run strict = run_korlix_table({"--list=csv", utf8(folder / "odd.bin"), "--strict"});
        EXPECT_EQ(strict.exit_status, transient ? 0 : 1) << strict.errors;
    }
}

// Arguments that do not fit together, or name no file, end with status 2. A file that cannot be
// used, for reading or as the output, ends with status 1.
TEST(ListCli, WhatGoesWithListAndWhatDoesNot) {
    scratch_folder folder;
    struct Case {
        std::vector<std::string> arguments;
        int exit_status;
        std::string says;
    };
    const Case cases[] = {
        {{"--list", example, "POTE:7"}, 2, "--list describes the file"},
        {{"--list", example, "--each", "{no}.csv"}, 2, "--list describes the file"},
        {{"--list", example, "--format", "long"}, 2, "--list describes the file"},
        {{"--list=xml", example}, 2, "--list takes text, csv or json"},
        {{"--list"}, 2, "no transient file given"},
        {{"--list", utf8(folder / "missing.trn")}, 1, "cannot open the transient file"},
        {{"--list", utf8(folder.path)}, 1, "it is a folder"},
        {{"--list", example, "-o", example}, 1, "is the transient file itself"},
    };
    for (const Case& c : cases) {
        const program_run run = run_korlix_table(c.arguments);
        EXPECT_EQ(run.exit_status, c.exit_status) << c.says;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    }
    // The example arrives on standard input here, named by the dash. It is read after the case
    // that gives it as its own output, so it must have come through that refusal unchanged.
    const program_run piped = run_korlix_table({"--list=csv", "-"}, read_file(example));
    EXPECT_EQ(piped.exit_status, 0) << piped.errors;
    EXPECT_NE(piped.output.find(text_lines("KONZ,KONZ,4,12")), std::string::npos);
}

// Series that find nothing: why, on standard error, not in the output.
TEST(ListCli, SeriesWithoutRecordsSayWhy) {
    scratch_folder folder;
    const std::string out = utf8(folder / "out.csv");
    // POTE:7 is in the example and the other two series are not. The missing type and the missing
    // number get different reasons, and the hint to --list comes once, after both.
    const program_run run = run_korlix_table({example, "POTX:7", "KONZ:99999", "POTE:7", "-o", out});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.errors, text_lines("korlix-table: POTX:7: no block of type POTX\n"
                                     "korlix-table: KONZ:99999: 4 KONZ blocks, number 99999 in none\n"
                                     "korlix-table --list " + example + " shows the file's types and numbers\n"));
    // A series without records keeps its column, in the order asked for. The 28 characters reach
    // just to the type of the third series.
    EXPECT_EQ(read_file(folder / "out.csv").substr(0, 28), "label,POTX:7,KONZ:99999,POTE");

    // --strict: the same, and a failure; the output written all the same.
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"-o", out},
                                                std::vector<std::string>{"--format", "long", "-o", out},
                                                std::vector<std::string>{"--each", utf8(folder / "{type}{no}.csv")}}) {
        // One series is found and one is not, so the count in the message is 1 in each of the
        // three output modes.
        std::vector<std::string> arguments = {example, "POTE:7", "POTX:7", "--strict"};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        const program_run strict = run_korlix_table(arguments);
        EXPECT_EQ(strict.exit_status, 1) << mode[0];
        EXPECT_NE(strict.errors.find("POTX:7: no block of type POTX"), std::string::npos) << strict.errors;
        EXPECT_NE(strict.errors.find("1 series has no record (--strict)"), std::string::npos) << strict.errors;
    }
    // This file comes from the last mode, where {type}{no} turns into POTE7. Date, comma and value
    // make 20 characters, so the line end is left out of the comparison, and the first row is
    // data, not a header.
    EXPECT_EQ(read_file(folder / "POTE7.csv").substr(0, 20), text_lines("2026-12-01,96.500000\n").substr(0, 20));

    // At most ten lines, then a count.
    const program_run many = run_korlix_table({example, "POTE:1000..1014", "-o", out});
    EXPECT_EQ(many.exit_status, 0);
    // The range asks for 15 numbers, none of them in the file: 1000 to 1009 get the ten lines, and
    // 1010 to 1014 are the 5 that are only counted.
    EXPECT_NE(many.errors.find("POTE:1009: 4 POTE blocks, number 1009 in none"), std::string::npos);
    EXPECT_EQ(many.errors.find("POTE:1010:"), std::string::npos) << many.errors;
    EXPECT_NE(many.errors.find("korlix-table: and 5 more series without records"), std::string::npos) << many.errors;

    // All found: nothing said.
    const program_run found = run_korlix_table({example, "POTE:7", "KONZ:1..12", "--strict", "-o", out});
    // The example's KONZ numbers run from 1 to 12 without a gap, so the whole range is found and
    // --strict has no reason to fail.
    EXPECT_EQ(found.exit_status, 0);
    EXPECT_EQ(found.errors, "");
}

}  // namespace
}  // namespace korlix
