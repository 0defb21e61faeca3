// korlix-table's parts on their own: the command line, the text of series
// files, file names made from series, and the progress line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/code_page.hpp"
#include "table/tables/each_files.hpp"
#include "table/run/options.hpp"
#include "table/run/progress.hpp"
#include "table/run/series_list.hpp"
#include "table/run/text_file.hpp"

namespace korlix {
namespace {

TEST(ProgressText, FitsTheTerminalAndSaysWhatItCan) {
    struct Case {
        int columns;
        std::uint64_t size;
        std::string expected;
    };
    // 1,234,000,000 bytes in 2.0 seconds make 617 MB/s, and of 4,000,000,000 bytes 30.85%, cut to
    // 30%. The full text has 41 characters, so at 40 columns the program's name goes first; at 20
    // the rate goes too, and at 10 just the percentage stays. Size 0 means the total is unknown
    // and gives no percentage; 0 columns sets no limit on the length.
    const Case cases[] = {
        {0, 4'000'000'000, "korlix-table: 1234 MB read, 617 MB/s, 30%"},
        {120, 0, "korlix-table: 1234 MB read, 617 MB/s"},
        {40, 4'000'000'000, "1234 MB read, 617 MB/s, 30%"},
        {20, 4'000'000'000, "1234 MB, 30%"},
        {10, 4'000'000'000, "30%"},
        {10, 0, "1234 MB"},
        {5, 0, "1234"},
        {1, 0, ""},
    };
    for (const Case& c : cases) {
        const std::string text = progress_text(1'234'000'000, 2.0, c.size, c.columns);
        EXPECT_EQ(text, c.expected) << c.columns;
        // The text must stay shorter than the width, not equal to it: "1234" needs 5 columns, and
        // 1 column leaves room for nothing.
        if (c.columns > 0) {
            EXPECT_LT(text.size(), static_cast<std::size_t>(c.columns));
        }
    }
}

TEST(TextFile, MarksAndEncodings) {
    struct Case {
        std::string bytes;
        std::string text;  // empty with `refused`
        bool refused = false;
    };
    // Texts with zero bytes carry an explicit length, since a string built from the bare literal
    // would end at the first zero. In the big-endian pair, D83D DE00 joins to U+1F600, which is F0
    // 9F 98 80 in UTF-8.
    const Case cases[] = {
        {"POTE:1\n", "POTE:1\n"},
        {"\xEF\xBB\xBFPOTE:1\n", "POTE:1\n"},
        {std::string("\xFF\xFEP\0\xFC\0\n\0", 8), "P\xC3\xBC\n"},
        {std::string("\xFE\xFF\0P\xD8\x3D\xDE\x00", 8), "P\xF0\x9F\x98\x80"},  // a pair of surrogates
        {std::string("\xFF\xFEP\0Q", 5), "", true},                            // cut in a unit
        {std::string("\xFF\xFE\x00\xD8P\0", 6), "", true},                     // a lone surrogate
        {std::string("P\0O\0", 4), "", true},                                  // UTF-16 without its mark
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text;
        std::string problem;
        const bool read = decode_text_file(c.bytes, text, problem);
        EXPECT_EQ(read, !c.refused) << c.bytes.size();
        // After a refusal the text is left unchecked: the expected text is then compared with
        // itself.
        EXPECT_EQ(read ? text : c.text, c.text);
        // A reason is given exactly when the bytes are refused, so an empty file is read without
        // one.
        EXPECT_EQ(problem.empty(), read) << problem;
    }
}

TEST(Utf8, WellFormedOnly) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The refused bytes are, in order: a sequence cut short, two overlong forms of '/', the
    // surrogate U+D800, U+110000 just past the last code point, a byte UTF-8 never uses, and a
    // Latin-1 letter.
    const Case cases[] = {
        {"plain", true},          {"S\xC3\xBC" "d", true},   {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
        {"\xC3", false},          {"\xC0\xAF", false},       {"\xE0\x80\xAF", false}, {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false}, {"\xFF", false},        {"M\xE4rz", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(EachFileName, RefusesFoldersStreamsAndDevices) {
    for (const std::string value : {"W12", "POTE", "-7", "COM10", "nullable", "CONSOLE", "a.b", "S\xC3\xBC" "d"}) {
        EXPECT_TRUE(fits_a_file_name(value)) << value;
    }
    // Device names count in either case and up to the first dot, even with a blank before it, so
    // "con.tar.gz" and "Nul .txt" are refused. COM and LPT need exactly one digit after them, here
    // also a superscript one, which is why "COM10" passes above.
    for (const std::string value : {"", ".", "..", "a/b", "a\\b", "POTE:7", "a*", "a?", "a\"", "a<", "a>", "a|",
                                    "a\tb", "NUL", "nul.csv", "Nul .txt", "CON", "con.tar.gz", "PRN", "AUX", "COM1",
                                    "com9", "COM0", "LPT1", "lpt9.csv", "COM\xC2\xB9", "CONIN$", "conout$"}) {
        EXPECT_FALSE(fits_a_file_name(value)) << value;
    }
}

TEST(SeriesFile, ALineMeansWhatTheSameTextMeansOnTheCommandLine) {
    series_list series;
    std::string error;
    // Comment and blank lines add no series. The blank before BLK belongs to the type and stays,
    // while those around the number 3 go, as does the CR.
    ASSERT_TRUE(add_series_file("# wells\n  # also a comment\n \t \n BLK:7\r\nW2=POTE:2\nPOTE: 3 \n", series, error))
        << error;
    ASSERT_EQ(series.series.size(), 3u);
    EXPECT_EQ(series_type(series, 0), " BLK");
    EXPECT_EQ(series_name(series, 1), "W2");
    EXPECT_EQ(series_name(series, 2), "POTE:3");
    EXPECT_EQ(series.types.size(), 2u);  // POTE held once

    series = series_list();
    // One bad line fails the whole call, though the line before it is good; the message counts
    // lines from 1.
    EXPECT_FALSE(add_series_file("POTE:1\nPOTE:7:8\n", series, error));
    EXPECT_EQ(error.substr(0, 8), "line 2: ") << error;
}

TEST(Options, ValuesFlagsAndRepeats) {
    const auto parse = [](std::vector<std::string> arguments, table_options& options, std::string& error) {
        return parse_options(arguments, options, error);
    };
    table_options options;
    std::string error;
    // The first plain argument is the source and later ones are series. After "--" even "-x:1" is
    // a series, not an option.
    ASSERT_TRUE(parse({"run.trn", "-oout.csv", "POTE:1", "--format=long", "--no-header", "--", "-x:1"}, options, error))
        << error;
    EXPECT_EQ(options.source, "run.trn");
    EXPECT_EQ(options.target, "out.csv");
    EXPECT_EQ(options.format, table_format::long_list);
    EXPECT_FALSE(options.header);
    ASSERT_EQ(options.series.size(), 2u);
    EXPECT_EQ(options.series[1].text, "-x:1");

    // Fresh options keep the first parse's series out of the count. Each --series-file, with its
    // value apart or after '=', adds one entry to the same list as series given directly.
    options = {};
    ASSERT_TRUE(parse({"-", "--series-file", "a.txt", "--series-file=b.txt"}, options, error)) << error;
    EXPECT_EQ(options.source, "-");
    EXPECT_EQ(options.series.size(), 2u);
}

}  // namespace
}  // namespace korlix
