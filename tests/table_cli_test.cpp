// korlix-table as a user runs it: the three outputs, the series it takes,
// and what it does with bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/cli.hpp"

namespace korlix {
namespace {


// Two steps: a date with commas in it, then a time; a second POTE block in
// the second step; a KONZ value that is no number.
const std::string transient =
    "h\nh\nh\nh\nh\nh\nNUM     6\n"
    "DATUM\n01,02,2003 08:00\n"
    "POTE\n     1       1.5     2       2.5     3       3.5\n"
    "KONZ\n     1      10.0     2       n/a\n"
    "ZEIT\n0.5\n"
    "POTE\n     1       1.6     2       2.6\n"
    "POTE\n     1       1.7\n"
    "KONZ\n     2      20.5\n";

// arguments() adds these after the transient file, and the wide table takes its columns in this
// order. The first carries a name of its own, and KONZ:9 is in no block of the data, so the list
// covers a named, a plain and an absent series. KONZ:2 is there for its n/a.
const std::vector<std::string> series = {"W1=POTE:1", "POTE:2", "KONZ:2", "KONZ:9"};

// Googletest builds a new fixture for each test, so a test may overwrite or link the source
// without touching the next one. The folder has to be declared before the two paths, because their
// initialisers use it and members are initialised in order of declaration.
struct Table : ::testing::Test {
    scratch_folder folder;
    fs::path source = folder / "run.trn";
    fs::path target = folder / "table.csv";
    void SetUp() override { write_file(source, transient); }

    // Puts the options first, then the source path, then the shared series. An option that takes a
    // value must bring it along in the same list, or the source path would follow it directly.
    std::vector<std::string> arguments(std::vector<std::string> options) const {
        std::vector<std::string> all = std::move(options);
        all.push_back(utf8(source));
        all.insert(all.end(), series.begin(), series.end());
        return all;
    }
};

TEST_F(Table, WideRowsHoldOneRecordPerSeriesAndShareTheirLabel) {
    const program_run run = run_korlix_table(arguments({"-o", utf8(target)}));
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    // KONZ:9 has no record: a warning says why.
    EXPECT_TRUE(run.errors.starts_with("korlix-table: KONZ:9: 2 KONZ blocks, number 9 in none")) << run.errors;
    // The second POTE block gives W1 another record under the same label, so 1.7 stands in a row
    // of its own with 0.5 repeated, and the KONZ block read after it puts 20.5 into that row.
    // POTE:2 is not in the second block and stays empty there. The date is quoted because it holds
    // commas.
    EXPECT_EQ(read_file(target), text_lines("label,W1,POTE:2,KONZ:2,KONZ:9\n"
                                            "\"01,02,2003\",1.500000,2.500000,,\n"
                                            "0.500000,1.600000,2.600000,,\n"
                                            "0.500000,1.700000,,20.500000,\n"));
}

TEST_F(Table, TheLongListTellsAMissingRecordFromAValueThatIsNoNumber) {
    const program_run run = run_korlix_table(arguments({"--format", "long", "-o", utf8(target)}));
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    // KONZ:2 has a record in the first step, but its value is n/a, so it gets a line that ends in
    // an empty value. KONZ:9 has no record and gets no line. In the wide table both are just empty
    // cells, which is why this form is tested for the difference.
    EXPECT_EQ(read_file(target), text_lines("label,series,type,no,value\n"
                                            "\"01,02,2003\",W1,POTE,1,1.500000\n"
                                            "\"01,02,2003\",POTE:2,POTE,2,2.500000\n"
                                            "\"01,02,2003\",KONZ:2,KONZ,2,\n"
                                            "0.500000,W1,POTE,1,1.600000\n"
                                            "0.500000,POTE:2,POTE,2,2.600000\n"
                                            "0.500000,W1,POTE,1,1.700000\n"
                                            "0.500000,KONZ:2,KONZ,2,20.500000\n"));
}

TEST_F(Table, StandardOutputWithoutHeader) {
    // Leaving out -o and giving it as - must lead to the same place, so both option lists are held
    // to one expected text.
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--no-header"},
                                                    std::vector<std::string>{"--no-header", "-o", "-"}}) {
        const program_run run = run_korlix_table(arguments(options));
        EXPECT_EQ(run.exit_status, 0);
        // These are the rows of the wide table test with the label line gone; neither the quoting
        // nor the empty cells change.
        EXPECT_EQ(run.output, text_lines("\"01,02,2003\",1.500000,2.500000,,\n"
                                         "0.500000,1.600000,2.600000,,\n"
                                         "0.500000,1.700000,,20.500000,\n"));
    }
}

TEST_F(Table, EachFileIsWhatKorlixWritesForItsSeries) {
    const fs::path wells = folder / "wells";
    fs::create_directory(wells);
    // The pattern uses the type and the number, so W1=POTE:1 goes to POTE_1.csv and its given name
    // plays no part here.
    const program_run run = run_korlix_table(arguments({"--each", utf8(wells) + "/{type}_{no}.csv"}));
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.output, "");
    struct Expected {
        std::string type, no, file;
    };
    // KONZ:9 is listed although it has no record: its file must still be created, and must equal
    // what korlix writes for the same request.
    const Expected files[] = {{"POTE", "1", "POTE_1.csv"}, {"POTE", "2", "POTE_2.csv"},
                              {"KONZ", "2", "KONZ_2.csv"}, {"KONZ", "9", "KONZ_9.csv"}};
    for (const Expected& e : files) {
        // A fatal check, so that a missing file ends the test here under its own name instead of
        // showing up as a difference in content below.
        ASSERT_TRUE(fs::exists(wells / e.file)) << e.file;
        // korlix writes to the same korlix.csv on each turn, so its exit status is asserted before
        // the comparison; after a failed run the file could still hold the previous series.
        const program_run korlix = run_korlix({utf8(source), e.type, e.no, utf8(folder / "korlix.csv")});
        ASSERT_EQ(korlix.exit_status, 0);
        EXPECT_EQ(read_file(wells / e.file), read_file(folder / "korlix.csv")) << e.file;
    }
    // These files differ from a table: there is no header, and the date stands without quotes. The
    // n/a leaves nothing after the comma that follows 2003, while the record keeps its line.
    EXPECT_EQ(read_file(wells / "KONZ_2.csv"), text_lines("01,02,2003,\n0.500000,20.500000\n"));

    // {name}: the given name, or TYPE:NO, which no file name can hold.
    const program_run named = run_korlix_table({"--each", utf8(wells) + "/{name}.csv", utf8(source), "W1=POTE:1"});
    EXPECT_EQ(named.exit_status, 0) << named.errors;
    EXPECT_EQ(read_file(wells / "W1.csv"), text_lines("01,02,2003,1.500000\n0.500000,1.600000\n0.500000,1.700000\n"));
}

TEST_F(Table, SeriesFromRangesListsAndFiles) {
    const fs::path list = folder / "wells.txt";
    // Each line tries one thing the reader has to cope with: a comment, a comment after blanks, an
    // empty line, a named series ending in CR LF, and a range followed by blanks. Three series
    // remain: W2, KONZ:1 and KONZ:2.
    write_file(list, "# observation wells\n  # indented comment\n\nW2=POTE:2\r\nKONZ:1..2  \n");
    const program_run run =
        run_korlix_table({"--format", "long", "--no-header", utf8(source), "POTE:3,1", "--series-file", utf8(list)});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    // In file order: pair by pair along a data line.
    EXPECT_EQ(run.output, text_lines("\"01,02,2003\",POTE:1,POTE,1,1.500000\n"
                                     "\"01,02,2003\",W2,POTE,2,2.500000\n"
                                     "\"01,02,2003\",POTE:3,POTE,3,3.500000\n"
                                     "\"01,02,2003\",KONZ:1,KONZ,1,10.000000\n"
                                     "\"01,02,2003\",KONZ:2,KONZ,2,\n"
                                     "0.500000,POTE:1,POTE,1,1.600000\n"
                                     "0.500000,W2,POTE,2,2.600000\n"
                                     "0.500000,POTE:1,POTE,1,1.700000\n"
                                     "0.500000,KONZ:2,KONZ,2,20.500000\n"));
}

// TYPE:*: every number the file holds of a type, in rising order, found by
// a first pass over it; gaps and numbers met in one step only included.
TEST_F(Table, EveryNumberOfATypeIsTheFilesOwn) {
    const fs::path scattered = folder / "scattered.trn";
    // The first step holds 9, 700 and 13, the second 13, 9 and 42. Neither is in rising order and
    // neither holds all four numbers, so the right columns need both steps collected and then
    // sorted.
    write_file(scattered, "h\nh\nh\nh\nh\nh\nNUM     6\nZEIT\n1\n"
                          "POTE\n     9      10.0   700      11.0    13      12.0\n"
                          "ZEIT\n2\nPOTE\n    13       1.0     9       2.0\n    42       3.0\n");
    const program_run every = run_korlix_table({utf8(scattered), "POTE:*", "POTE:9"});
    EXPECT_EQ(every.exit_status, 0) << every.errors;
    // The star gives 9, 13, 42 and 700, and POTE:9, asked for again by itself, keeps its own
    // column at the end with the same values. 42 is empty in the first row and 700 in the second,
    // since those steps have no record of them.
    EXPECT_EQ(every.output, text_lines("label,POTE:9,POTE:13,POTE:42,POTE:700,POTE:9\n"
                                       "1.000000,10.000000,12.000000,,11.000000,10.000000\n"
                                       "2.000000,2.000000,1.000000,3.000000,,2.000000\n"));
    // The same as the numbers written out, in every output form.
    for (const std::vector<std::string>& form : {std::vector<std::string>{}, {"--format", "long"}}) {
        std::vector<std::string> all = form, listed = form;
        // In the fixture's data KONZ holds 1 and 2, and POTE holds 1 to 3, which is what the
        // second list spells out. KONZ is put before POTE in both, so the order of the arguments
        // has to survive the expansion too.
        all.insert(all.end(), {utf8(source), "KONZ:*", "POTE:*"});
        listed.insert(listed.end(), {utf8(source), "KONZ:1,2", "POTE:1..3"});
        const program_run by_star = run_korlix_table(all);
        EXPECT_EQ(by_star.exit_status, 0) << by_star.errors;
        EXPECT_EQ(by_star.output, run_korlix_table(listed).output);
    }
    // Each case gives the arguments, the text fed to standard input, the exit status and a part of
    // the message. The first feeds a valid transient file, so its refusal comes from the star and
    // not from missing data.
    struct {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string says;
    } refused[] = {
        {{"-", "POTE:*"}, transient, 2, "POTE:* reads the transient file twice, first for its numbers: it takes a file, "
                                        "not standard input"},
        {{utf8(source), "W1=POTE:*"}, "", 2, "only a series of one number takes a name"},
        {{utf8(source), "XXXX:*"}, "", 2, "XXXX:*: no block of type XXXX"},
        {{utf8(source), "POTE:*", "--observations", utf8(folder / "none.csv")}, "", 2, "TYPE:* goes with tables"},
    };
    for (const auto& one : refused) {
        const program_run run = run_korlix_table(one.arguments, one.input);
        // The second argument names the case when a check fails, so each entry needs at least two
        // arguments.
        EXPECT_EQ(run.exit_status, one.status) << one.arguments[1];
        EXPECT_NE(run.errors.find(one.says), std::string::npos) << run.errors;
    }
}

TEST_F(Table, HelpAndVersion) {
    const program_run help = run_korlix_table({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.output.find("usage: korlix-table [options] SOURCE SERIES... [-o TARGET]"), std::string::npos);
    const program_run version = run_korlix_table({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    // The major version alone is fixed here, so a later 1.x still passes. The two lines looked for
    // below are likewise checked by their labels and not by their values, which may differ between
    // builds.
    EXPECT_TRUE(version.output.starts_with("korlix-table 1.")) << version.output;
    // What ran: the bulk path, and whether workbooks are built in.
    EXPECT_NE(version.output.find("\nbulk path: "), std::string::npos) << version.output;
    EXPECT_NE(version.output.find("\nworkbooks: "), std::string::npos) << version.output;
}

// A wrong command line: the message and the short usage on standard error,
// exit 2, and no file created or emptied.
TEST_F(Table, AWrongCommandLineTouchesNoFile) {
    write_file(target, "keep\n");
    const std::string src = utf8(source);
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    // Some cases sit just past a rule: POTE:0..20000000 asks for 20,000,001 numbers, and POTE:7,
    // leaves an empty piece after its comma, which the message quotes as "". Each says text is a
    // part of the message, not the whole of it.
    const Case cases[] = {
        {{src}, "no series given"},
        {{}, "no transient file given"},
        {{src, "POTE7"}, "has no ':'"},
        {{src, "POTE:"}, "has no numbers"},
        {{src, "POTE:7x"}, "\"7x\" is not a number"},
        {{src, "POTE:1..x"}, "\"1..x\" is not a number or a range"},
        {{src, "POTE:7,"}, "\"\" is not a number"},
        {{src, "POTE:99999999999"}, "is not a number"},
        {{src, "POTE:9..3"}, "ends below its start"},
        {{src, "W=POTE:1", "W=KONZ:2"}, "two series are named \"W\""},
        {{src, "W=POTE:1,2"}, "only a series of one number takes a name"},
        {{src, "W 1=POTE:1"}, "a name holds letters"},
        {{src, "PO,TE:1"}, "cannot hold a comma"},
        {{src, "W7==POTE:7"}, "a data type cannot hold '='"},
        {{src, "POTE:0..20000000"}, "more than 10,000,000 numbers"},
        {{src, "POTE:1", "--format", "wider"}, "--format takes wide, long or xlsx"},
        {{src, "POTE:1", "--frobnicate"}, "unknown option --frobnicate"},
        {{src, "POTE:1", "--threads", "0"}, "--threads takes a number from 1 to 1024, not \"0\""},
        {{src, "POTE:1", "--threads", "2x"}, "--threads takes a number from 1 to 1024"},
        {{src, "POTE:1", "-o"}, "needs a value"},
        {{src, "POTE:1", "--each", "x/{type}.csv", "-o", utf8(target)}, "takes no -o"},
        {{src, "PO/TE:1", "--each", utf8(folder.path) + "/{type}.csv"}, "cannot be part of a file name"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        const auto given = [&](const char* option) {
            return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
        };
        // Adds an output file that a wrong run might create, so its absence can be checked after
        // the loop. A case with its own -o is left alone: the one that ends in a bare -o would
        // otherwise be given a value and lose its error.
        if (arguments.size() > 1 && !given("-o") && !given("--each")) {
            arguments.push_back("-o");
            arguments.push_back(utf8(folder / "new.csv"));
        }
        const program_run run = run_korlix_table(arguments);
        EXPECT_EQ(run.exit_status, 2) << c.says;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("usage: korlix-table"), std::string::npos) << c.says;
        // The usage text belongs on standard error, so nothing may reach standard output, where a
        // pipe would take it for a table.
        EXPECT_EQ(run.output, "") << c.says;
    }
    EXPECT_FALSE(fs::exists(folder / "new.csv"));
    EXPECT_EQ(read_file(target), "keep\n");
    EXPECT_EQ(read_file(source), transient);
}

TEST_F(Table, FileTroubleIsReportedAndNothingIsLost) {
    // This file and POTE_2.csv hold text beforehand, because a file that was opened for writing
    // and then abandoned would show up as emptied.
    write_file(target, "keep\n");
    const fs::path wells = folder / "wells";
    fs::create_directory(wells);
    write_file(wells / "POTE_2.csv", "keep\n");
    std::error_code no_link;
    // The error_code form does not throw where hard links are not supported. The link case then
    // falls back to the source path itself and repeats the plain case, so the table of cases works
    // either way.
    fs::create_hard_link(source, folder / "link.trn", no_link);
    const std::string link = no_link ? utf8(source) : utf8(folder / "link.trn");
    const std::string src = utf8(source);
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    // In the two cases that clash, the pattern decides it: same.csv has no placeholder, so POTE:2
    // and POTE:1 meet in it, and {no}.csv sends both POTE:1 and KONZ:1 to 1.csv although their
    // types differ.
    const Case cases[] = {
        {{utf8(folder / "missing.trn"), "POTE:1", "-o", utf8(target)}, "cannot open the transient file"},
        {{utf8(folder.path), "POTE:1", "-o", utf8(target)}, "cannot open the transient file"},
        {{src, "POTE:1", "-o", link}, "is the transient file itself"},
        {{src, "POTE:1", "-o", src}, "is the transient file itself"},
        {{src, "POTE:2", "POTE:1", "--each", utf8(wells) + "/same.csv"}, "would both be written to"},
        {{src, "POTE:2", "POTE:1", "--each", utf8(wells) + "/{no}.csv", "KONZ:1"}, "would both be written to"},
        {{src, "POTE:1", "-o", utf8(folder / "no such folder" / "x.csv")}, "cannot create or open"},
        {{src, "--series-file", utf8(folder / "missing.txt")}, "cannot read the series file"},
        {{src, "--series-file", utf8(wells)}, "cannot read the series file"},
    };
    for (const Case& c : cases) {
        const program_run run = run_korlix_table(c.arguments);
        // The source, the target and POTE_2.csv are compared after each case and not once at the
        // end, so a failure names the case that did the damage.
        EXPECT_NE(run.exit_status, 0) << c.says;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(read_file(source), transient) << c.says;
        EXPECT_EQ(read_file(target), "keep\n") << c.says;
        EXPECT_EQ(read_file(wells / "POTE_2.csv"), "keep\n") << c.says;
        EXPECT_FALSE(fs::exists(wells / "POTE_1.csv")) << c.says;
    }

    // --each: one of the files is the transient file, by a link: no file is
    // created or emptied.
    if (!no_link) {
        const fs::path alias = wells / "KONZ_1.csv";
        fs::create_hard_link(source, alias);
        // KONZ:1, whose file is the link, is given last. A program that checked each file just
        // before opening it would by then have emptied POTE_2.csv and created POTE_1.csv, so the
        // checks below show that all names are tested first.
        const program_run run =
            run_korlix_table({src, "POTE:2", "POTE:1", "KONZ:1", "--each", utf8(wells) + "/{type}_{no}.csv"});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_NE(run.errors.find("is the transient file itself"), std::string::npos) << run.errors;
        EXPECT_EQ(read_file(source), transient);
        EXPECT_EQ(read_file(wells / "POTE_2.csv"), "keep\n");
        EXPECT_FALSE(fs::exists(wells / "POTE_1.csv"));
    }
}

#ifdef __linux__
TEST_F(Table, ReadAndWriteFailuresNameTheFile) {
    // Linux lets /dev/full be opened but fails writes to it for lack of space, so the error arises
    // after the output was opened without trouble.
    const program_run full = run_korlix_table({utf8(source), "POTE:1", "-o", "/dev/full"});
    EXPECT_EQ(full.exit_status, 1);
    EXPECT_NE(full.errors.find("writing </dev/full> failed"), std::string::npos) << full.errors;

    // /proc/self/mem can be opened, but reading from its start fails. This reaches the read error,
    // which a missing file would not.
    const program_run unreadable = run_korlix_table({"/proc/self/mem", "POTE:1", "-o", utf8(target)});
    EXPECT_EQ(unreadable.exit_status, 1);
    EXPECT_NE(unreadable.errors.find("reading </proc/self/mem> failed"), std::string::npos) << unreadable.errors;
    // The header was already written when the read failed, so the target keeps that one line and
    // no rows; the exit status and the message tell this apart from a table without records.
    EXPECT_EQ(read_file(target), "label,POTE:1\n");
}
#endif

// A last line without its line end (a simulation still writing the file)
// reads as it stands, with a warning that quotes it; a file of CR line ends
// is named for them.
TEST_F(Table, ALastLineWithoutItsLineEndIsSaid) {
    const std::string head = "1\n2\n3\n4\n5\n6\nNUM     6\nZEIT\n1.0\nPOTE\n     7      10.0\n";
    struct Case {
        std::string text;
        std::string output;
        std::string says;  // empty: nothing at all
    };
    // The first text is complete and must pass in silence. The second stops after 20, which is
    // read as 20.000000 although more digits might have followed. The third has no LF at all, so
    // no block is found and the header stands alone, still with exit status 0.
    const Case cases[] = {
        {head, "label,POTE:7\n1.000000,10.000000\n", ""},
        {head + "ZEIT\n2.0\nPOTE\n     7      20", "label,POTE:7\n1.000000,10.000000\n2.000000,20.000000\n",
         "the last line of <" + utf8(source) + ">, \"     7      20\", has no line end: the file may still be written"},
        {"1\r2\r3\r4\r5\r6\rNUM     6\rZEIT\r1.0\rPOTE\r     7      10.0\r", "label,POTE:7\n",
         "has line ends of a CR alone"},
    };
    for (const Case& c : cases) {
        write_file(source, c.text);
        const program_run run = run_korlix_table({utf8(source), "POTE:7"});
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(run.output, text_lines(c.output));
        // An empty text would be found in any message, so the silent case needs a comparison of
        // its own.
        if (c.says.empty()) {
            EXPECT_EQ(run.errors, "");
        } else {
            EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        }
    }
}

// Values as Fortran writes some of them: korlix reads their mantissa, as
// ever; korlix-table reads the same and says so, or reads them whole on
// request. A sign that begins the next pair's number field is no exponent.
TEST_F(Table, ValuesInFortransFormsAreSaidAndReadWholeOnRequest) {
    // The last line has no blanks between its fields: number 5 is followed by ten asterisks, and
    // number 6 by 123.456789 and at once by -12345, the next pair's six-character number. Read as
    // an exponent, that -12345 would spoil the value of number 6.
    write_file(source, "1\n2\n3\n4\n5\n6\nNUM     6\nZEIT\n1.0\nPOTE\n"
                       "     1   1.0D+03     2 1.234-105     3   -2.5d2     4       1.5\n"
                       "     5**********     6123.456789-12345    1.0\n");
    const program_run korlix_run = run_korlix({utf8(source), "POTE", "1", utf8(target)});
    EXPECT_EQ(read_file(target), text_lines("1.000000,1.000000\n"));
    const program_run mantissa = run_korlix_table({utf8(source), "POTE:1..6"});
    EXPECT_EQ(mantissa.exit_status, 0) << mantissa.errors;
    // Reading stops at the exponent: 1.0D+03 gives 1, 1.234-105 gives 1.234 and -2.5d2 gives -2.5.
    // The asterisks are no number and leave an empty cell.
    EXPECT_EQ(mantissa.output, text_lines("label,POTE:1,POTE:2,POTE:3,POTE:4,POTE:5,POTE:6\n"
                                          "1.000000,1.000000,1.234000,-2.500000,1.500000,,123.456789\n"));
    // The three are 1.0D+03, 1.234-105 and -2.5d2. Neither the asterisks nor 123.456789 before
    // -12345 may be counted.
    EXPECT_NE(mantissa.errors.find("3 values are written in Fortran's forms (the first: \"1.0D+03\")"), std::string::npos)
        << mantissa.errors;
    // All digits are asked for because six decimals would show 1.234e-105 as zero, and the test
    // could not tell whether its exponent had been read.
    const program_run whole = run_korlix_table({utf8(source), "POTE:1..6", "--fortran-exponents", "--digits", "all"});
    EXPECT_EQ(whole.exit_status, 0) << whole.errors;
    EXPECT_EQ(whole.output, text_lines("label,POTE:1,POTE:2,POTE:3,POTE:4,POTE:5,POTE:6\n"
                                       "1.000000,1000,1.234e-105,-250,1.5,,123.456789\n"));
    EXPECT_NE(whole.errors.find("read as the numbers they are"), std::string::npos) << whole.errors;
    // --list counts them alike, and reads them whole on request.
    const program_run listed = run_korlix_table({"--list=csv", utf8(source)});
    // The two neighbouring values are the lowest and the highest of the block, here -2.5 and
    // 123.456789. With the exponents read they become -250 and 1000 in the second listing, so the
    // option changes which record is the highest.
    EXPECT_NE(listed.output.find(",-2.500000,123.456789,"), std::string::npos) << listed.output;
    EXPECT_NE(listed.errors.find("3 values are written in Fortran's forms"), std::string::npos) << listed.errors;
    const program_run listed_whole = run_korlix_table({"--list=csv", utf8(source), "--fortran-exponents"});
    EXPECT_NE(listed_whole.output.find(",-250.000000,1000.000000,"), std::string::npos) << listed_whole.output;
    // The pattern has no placeholder, which is no clash with a single series, so the refusal comes
    // from the option alone. It counts as a wrong command line, hence exit status 2.
    const program_run each = run_korlix_table({utf8(source), "POTE:1", "--fortran-exponents", "--each", utf8(target)});
    EXPECT_EQ(each.exit_status, 2);
    EXPECT_NE(each.errors.find("it takes no --format, --labels, --digits or --fortran-exponents"), std::string::npos);
}

}  // namespace
}  // namespace korlix
