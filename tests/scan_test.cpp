/*
 * Checks the records a scan of a transient file writes as CSV text, one "label,value" line each,
 * against literal text, a reference scan and runs through real streams. The small builders
 * assemble a file from a header, label pairs and fixed-column data lines; a table of cases then
 * goes through one checker that repeats each case on the supported instruction sets and with two
 * read sizes. Later tests shift one file through many offsets, run extraction over open streams,
 * make a stream fail halfway, and print which bulk paths ran. Column positions matter throughout,
 * so a blank more or less in a literal changes what a case tests.
 */
#include "extract/extract_series.hpp"
#include "extract/scan_transient.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/memory_scan.hpp"
#include "support/reference_scan.hpp"

namespace korlix {
namespace {

using testing::scan_text;
using namespace std::string_view_literals;

// Seven header lines; only the seventh counts.
std::string header(std::string_view line7 = "NUM     6") {
    // Six lines come before `line7`, so it always lands on the seventh. The default asks for width
    // 6, which is also the default width of data(); a case that changes one usually has to change
    // the other.
    return "MERVAN transient\nmodel\nrun 1\n\n\n\n" + std::string(line7) + "\n";
}

// Pads on the left. The comparison comes before the subtraction because the sizes are unsigned:
// text wider than the field would otherwise ask for a huge string. Such text is returned uncut and
// pushes all later columns to the right. Empty text gives a blank field, which is how a case
// writes a blank number.
std::string right(std::string_view text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + std::string(text);
}

// A data line: number and value pairs in fixed columns of the given width.
std::string data(std::vector<std::pair<std::string, std::string>> pairs, std::size_t width = 6) {
    // {"25003", "1.0"} becomes " 25003" and then seven blanks and "1.0": 16 columns a pair at
    // width 6. The number of pairs is not limited here, so a case can write a sixth one to show
    // that it is not searched.
    std::string line;
    for (const auto& [number, value] : pairs) line += right(number, width) + right(value, 10);
    return line + "\n";
}

// The label's line follows directly after the ZEIT line and is taken as it stands, so `time` may
// be text that is no number.
std::string time_pair(std::string_view time) { return "ZEIT\n" + std::string(time) + "\n"; }

// `expected` is the whole CSV output, and an empty one means no record. The type and the wanted
// number come last with defaults, so most cases leave them out; a case that needs another number
// must spell out the type too.
struct ScanCase {
    std::string name;
    std::string transient;
    std::string expected;
    std::string type = "POTE";
    std::int32_t wanted = 25003;
};

// SIZE_MAX puts no limit on a read, while 1 makes every line, label and number straddle reads. The
// EXPECT checks do not stop at a mismatch, so one run shows all the cases and paths that differ,
// by name.
void expect_scan(const ScanCase& c) {
    for (const simd_level level : testing::supported_levels()) {
        const auto path = simd_level_name(level);
        EXPECT_EQ(scan_text(c.transient, c.type, c.wanted, SIZE_MAX, level), c.expected) << c.name << ", " << path;
        // Fed a byte at a time, a file gives the same records.
        EXPECT_EQ(scan_text(c.transient, c.type, c.wanted, 1, level), c.expected) << c.name << ", byte by byte, " << path;
    }
}

// The wanted number is the third pair of the first data line, at columns 32 to 37. Its record ends
// the block, so the line with 25004 is then tested as any other line and must neither open a block
// nor change the label. Cases append further steps to this text.
const std::string one_step = header() + time_pair("0.5") + "POTE\n" +
                             data({{"25001", "1.0"}, {"25002", "2.0"}, {"25003", "12.345"}}) +
                             data({{"25004", "4.0"}});

// Pairs are 16 columns wide here, which explains the cases on position. With six pairs, the sixth
// starts at column 80, past the five that are searched, so the record comes from the fifth pair of
// the next line, at column 64. A line whose first six columns are blank but which still begins
// with a number yields nothing and keeps the block open, while a line with no leading number
// closes it.
TEST(Scan, RecordsOfTheTransientFile) {
    const ScanCase cases[] = {
        {"a time pair and a block", one_step, "0.500000,12.345000\n"},
        {"a number not in the file", one_step, "", "POTE", 7},
        {"the number in a block of another type", one_step, "", "KONZ"},
        {"two steps, one record each",
         one_step + time_pair("1.0") + "KONZ\n" + data({{"25003", "9.9"}}) + "POTE\n" + data({{"25003", "-3.5"}}),
         "0.500000,12.345000\n1.000000,-3.500000\n"},
        {"the label stays until the next pair",
         one_step + "POTE\n" + data({{"25003", "7"}}), "0.500000,12.345000\n0.500000,7.000000\n"},
        {"a date pair: its first 10 characters",
         header() + "DATUM\n2024-03-01 12:00:00\nPOTE\n" + data({{"25003", "1.5"}}), "2024-03-01,1.500000\n"},
        {"date then time: the time",
         header() + "DATUM\n2024-03-01\n" + time_pair("2") + "POTE\n" + data({{"25003", "1"}}), "2.000000,1.000000\n"},
        {"time then date: the date",
         header() + time_pair("2") + "DATUM\n2024-03-01\nPOTE\n" + data({{"25003", "1"}}), "2024-03-01,1.000000\n"},
        {"pairs 2 and 4 of one line: the first",
         header() + time_pair("1") + "POTE\n" + data({{"1", "0"}, {"25003", "2.5"}, {"3", "0"}, {"25003", "4.5"}}),
         "1.000000,2.500000\n"},
        {"two lines of one block: the first",
         header() + time_pair("1") + "POTE\n" + data({{"25003", "2.5"}}) + data({{"25003", "4.5"}}),
         "1.000000,2.500000\n"},
        {"a block without the number, then one with it",
         header() + time_pair("1") + "POTE\n" + data({{"1", "1"}}) + time_pair("2") + "POTE\n" + data({{"25003", "8"}}),
         "2.000000,8.000000\n"},
        {"pair 5 is searched, a sixth pair is not",
         header() + time_pair("1") + "POTE\n" +
             data({{"1", "0"}, {"2", "0"}, {"3", "0"}, {"4", "0"}, {"5", "0"}, {"25003", "6"}}) +
             data({{"1", "0"}, {"2", "0"}, {"3", "0"}, {"4", "0"}, {"25003", "5"}}),
         "1.000000,5.000000\n"},
        {"a short data line ends at its first blank field",
         header() + time_pair("1") + "POTE\n" + data({{"1", "0"}}) + data({{"2", "0"}, {"25003", "3"}}),
         "1.000000,3.000000\n"},
        {"a blank number field ends the line",
         header() + time_pair("1") + "POTE\n" + data({{"1", "0"}, {"", "0"}, {"25003", "3"}}) + data({{"25003", "4"}}),
         "1.000000,4.000000\n"},
        {"a first number past column 6 is a data line that yields nothing",
         header() + time_pair("1") + "POTE\n" + "          25003     1.0\n" + data({{"25003", "4"}}),
         "1.000000,4.000000\n"},
        {"a number with leading zeros in a line of the shape before is found",
         header() + time_pair("1") + "POTE\n" +
             data({{"10001", "0"}, {"10002", "0"}, {"10003", "0"}, {"10004", "0"}, {"10005", "0"}}) +
             data({{"10006", "0"}, {"10007", "0"}, {"05003", "7.5"}, {"10009", "0"}, {"10010", "0"}}),
         "1.000000,7.500000\n", "POTE", 5003},
        {"a negative number is a data line",
         header() + time_pair("1") + "POTE\n" + data({{"-4", "0"}}) + data({{"25003", "4"}}), "1.000000,4.000000\n"},
        {"the value runs past its 10 columns", header() + time_pair("1") + "POTE\n" + "25003 12345678901234\n",
         "1.000000,12345678901234.000000\n"},
        {"the value stops where the number ends",
         header() + time_pair("1") + "POTE\n" + " 25003  1.5e2xyz\n", "1.000000,150.000000\n"},
        {"a block ends at a line without a leading number",
         header() + time_pair("1") + "POTE\n" + data({{"1", "0"}}) + "end of block\n" + data({{"25003", "4"}}), ""},
        {"a blank line ends a block", header() + time_pair("1") + "POTE\n\n" + data({{"25003", "4"}}), ""},
        {"the second line of a pair is never tested",
         header() + "ZEIT\nPOTE\n" + data({{"25003", "4"}}) + "DATUM\nZEIT\n" + data({{"25003", "4"}}), ""},
        {"ZEIT and DATUM lines never open a block", header() + time_pair("1") + "ZEIT\n" + data({{"25003", "4"}}), "",
         "ZEIT"},
        {"after a record, the rest of the block is tested as any line",
         header() + time_pair("1") + "POTE\n" + data({{"25003", "1"}}) + "POTE\n" + data({{"25003", "2"}}),
         "1.000000,1.000000\n1.000000,2.000000\n"},
        {"the header's seven lines are never tested",
         "ZEIT\n1\nPOTE\n" + data({{"25003", "4"}}) + "x\nx\nNUM 6\n" + data({{"25003", "4"}}), ""},
        {"the file ends in a block: earlier records stay",
         one_step + time_pair("2") + "POTE\n" + data({{"1", "1"}}), "0.500000,12.345000\n"},
        {"the file ends right after ZEIT", one_step + "ZEIT\n", "0.500000,12.345000\n"},
        {"the file ends right after DATUM", one_step + "DATUM", "0.500000,12.345000\n"},
        {"the last line has no line end", header() + time_pair("1") + "POTE\n" + "25003       7.5", "1.000000,7.500000\n"},
        {"seven lines only", header(), ""},
        {"fewer than seven lines", "ZEIT\n1\nPOTE\n25003 1.0\n", ""},
        {"empty file", "", ""},
        {"CR LF reads as LF",
         "h\r\nh\r\nh\r\nh\r\nh\r\nh\r\nNUM 6\r\nZEIT\r\n0.5\r\nPOTE\r\n 25003    12.345\r\n", "0.500000,12.345000\n"},
    };
    for (const ScanCase& c : cases) expect_scan(c);
}

// The width shifts every pair: at width 8 a pair takes 18 columns and the fifth begins at column
// 72. Read with width 6, the first field of such a line is six blanks, so the line ends before any
// number. A number too large for 32 bits is clamped: 99999999999 becomes 2147483647 and so equals
// that wanted number. With a width as large as that, the number's field covers the line and
// nothing is left for a value, hence the empty one.
TEST(Scan, NumberWidthFromHeaderLine7) {
    // Has no header, as each case puts its own in front.
    const std::string body = time_pair("1") + "POTE\n";
    const ScanCase cases[] = {
        {"width 8", header("NUM        8") + body + data({{"1", "0"}, {"2", "0"}, {"3", "0"}, {"4", "0"}, {"25003", "5"}}, 8),
         "1.000000,5.000000\n"},
        {"width 8 read with width 6 finds nothing", header() + body + data({{"1", "0"}, {"25003", "5"}}, 8), ""},
        {"NUM on line 6 is ignored", "h\nh\nh\nh\nh\nNUM 8\nh\n" + body + data({{"25003", "5"}}), "1.000000,5.000000\n"},
        {"line 7 without NUM: width 6", header("num 8") + body + data({{"25003", "5"}}), "1.000000,5.000000\n"},
        {"NUM and no digits: width 0, no record", header("NUM") + body + data({{"25003", "5"}}), ""},
        {"NUM and a negative width: width 0", header("NUM -3") + body + data({{"25003", "5"}}), ""},
        {"width 12 and a number beyond 32 bits saturates",
         header("NUM 12") + body + data({{"99999999999", "5"}}, 12), "1.000000,5.000000\n", "POTE", 2147483647},
        {"a width beyond 32 bits: pair 1's field is the whole line",
         header("NUM 99999999999") + body + "   25003   1.5\n", "1.000000,\n"},
        {"width 0 and a wanted number 0 still finds nothing", header("NUM 0") + body + data({{"0", "5"}}), "", "POTE", 0},
    };
    for (const ScanCase& c : cases) expect_scan(c);
}

// These results are choices, so a change here changes what users see in the CSV. A value must
// begin within its ten columns but may run on: in the 1.25 case the "1" stands in column 15, the
// field's last, and the rest lies beyond it. In the NUL case, " 25003" after the NUL would fill
// the second pair and give 4.0; the line's text ends before it, so the next line gives 5.0. That
// literal needs its sv suffix, as a plain one would be cut at the NUL.
TEST(Scan, ChoicesWhereTheFormatIsSilent) {
    const ScanCase cases[] = {
        {"no date or time yet: an empty label", header() + "POTE\n" + data({{"25003", "1.5"}}), ",1.500000\n"},
        {"a date line shorter than 10 characters", header() + "DATUM\n2024-3\nPOTE\n" + data({{"25003", "1"}}),
         "2024-3,1.000000\n"},
        {"a date line at the end of the file, no line end", header() + "DATUM\n2024", ""},
        {"a time that is not a number: an empty label",
         one_step + time_pair("t=2") + "POTE\n" + data({{"25003", "1"}}), "0.500000,12.345000\n,1.000000\n"},
        {"a value that is not a number: an empty value, and the block is left",
         header() + time_pair("1") + "POTE\n" + data({{"25003", "n/a"}}) + "POTE\n" + data({{"25003", "2"}}),
         "1.000000,\n1.000000,2.000000\n"},
        {"a value field past the line's end: an empty value", header() + time_pair("1") + "POTE\n" + " 25003\n",
         "1.000000,\n"},
        {"a blank value field holds no number: the read never takes the next pair's number",
         header() + time_pair("1") + "POTE\n" + " 25003          " + "     2       5.0\n", "1.000000,\n"},
        {"a value that begins in its field runs on past it",
         header() + time_pair("1") + "POTE\n" + " 25003         1.25\n", "1.000000,1.250000\n"},
        {"a ZEIT line right after a block sets the label",
         header() + time_pair("1") + "POTE\n" + data({{"1", "0"}}) + time_pair("2") + "POTE\n" + data({{"25003", "4"}}),
         "2.000000,4.000000\n"},
        {"a data type line right after a block opens a block",
         header() + time_pair("1") + "POTE\n" + data({{"1", "0"}}) + "POTE\n" + data({{"25003", "4"}}),
         "1.000000,4.000000\n"},
        {"a DATUM line right after a block sets the label",
         header() + time_pair("1") + "POTE\n" + data({{"1", "0"}}) + "DATUM\n2025-01-01\nPOTE\n" + data({{"25003", "4"}}),
         "2025-01-01,4.000000\n"},
        {"values beyond a double", header() + time_pair("1e999") + "POTE\n" + data({{"25003", "-1e400"}}), "inf,-inf\n"},
        {"a value below a double's range", header() + time_pair("1") + "POTE\n" + data({{"25003", "-1e-400"}}),
         "1.000000,-0.000000\n"},
        {"inf and nan are not numbers",
         header() + time_pair("inf") + "POTE\n" + data({{"25003", "nan"}}), ",\n"},
        {"rounding to six decimals", header() + time_pair("-0.0000001") + "POTE\n" + data({{"25003", "2.0000005"}}),
         "-0.000000,2.000001\n"},
        {"a wanted number beyond 32 bits saturates on both sides",
         header("NUM 12") + time_pair("1") + "POTE\n" + "-99999999999       1.0\n", "1.000000,1.000000\n", "POTE",
         -2147483647 - 1},
        {"a NUL byte ends a line's text",
         header() + time_pair("1") + "POTE\n" + std::string("   1       0.0\0 25003       4.0\n"sv) +
             data({{"25003", "5"}}),
         "1.000000,5.000000\n"},
    };
    for (const ScanCase& c : cases) expect_scan(c);
}

// Four characters are compared, and a shorter type has to match the end of the line as well. "PO"
// therefore does not match the line "PO" with its line end, while "PO" with a line end of its own
// does.
TEST(Scan, DataTypeComparesFourCharacters) {
    // The three blocks hold the values 1, 2 and 3, so the output alone tells which of the lines
    // POTENTIAL, POTE and PO opened a block.
    const std::string file = header() + time_pair("1") + "POTENTIAL\n" + data({{"25003", "1"}}) + "POTE\n" +
                             data({{"25003", "2"}}) + "PO\n" + data({{"25003", "3"}});
    const ScanCase cases[] = {
        {"four characters", file, "1.000000,1.000000\n1.000000,2.000000\n", "POTE"},
        {"longer: its first four", file, "1.000000,1.000000\n1.000000,2.000000\n", "POTEXYZ"},
        {"shorter: the line end must match its end", file, "", "PO"},
        {"empty: no block", file, "", ""},
        {"case counts", file, "", "pote"},
        {"shorter matches a line that ends with it, line end and all", header() + "PO\n" + data({{"25003", "3"}}), ",3.000000\n",
         "PO\n"},
    };
    for (const ScanCase& c : cases) expect_scan(c);
}

// Each first piece is exactly 2047 characters long, so what follows starts a new line at column 0.
// In the data line, 6 columns of number and 2041 blanks make up the 2047, and " 25003" then stands
// in the first number field of the rest. In the date case only the line end is left over; it
// counts as a blank line, and the label keeps the first ten nines.
TEST(Scan, LongLinesAreCutInto2047Characters) {
    const std::string long_line(2047, ' ');
    const ScanCase cases[] = {
        // The cut rest of a long line is a line of its own, tested as such.
        {"a long line's rest opens a block", header() + time_pair("1") + std::string(2047, '-') + "POTE\n" +
                                                 data({{"25003", "9"}}),
         "1.000000,9.000000\n"},
        {"a long data line: its rest is another data line",
         header() + time_pair("1") + "POTE\n" + "    17" + std::string(2041, ' ') + " 25003       8.0\n",
         "1.000000,8.000000\n"},
        {"a date line of 2047 characters: its line end is a line of its own",
         header() + "DATUM\n" + std::string(2047, '9') + "\nPOTE\n" + data({{"25003", "1"}}),
         "9999999999,1.000000\n"},
    };
    for (const ScanCase& c : cases) expect_scan(c);
}

// The bulk paths look at aligned stretches of 64 bytes and chunks of 256:
// the same file shifted through every offset gives the same records.
TEST(Scan, EveryOffsetGivesTheSameRecords) {
    // Each step has a KONZ block with the same numbers as the POTE block after it but other
    // values, so a record taken from the wrong block shows. Both blocks are 12 full lines, numbers
    // 1 to 60, and the last pair of each POTE line holds the step.
    std::string body;
    for (int step = 0; step < 3; ++step) {
        body += time_pair(std::to_string(step));
        body += "KONZ\n";
        for (int node = 1; node <= 60; node += 5)
            body += data({{std::to_string(node), "1"}, {std::to_string(node + 1), "2"}, {std::to_string(node + 2), "3"},
                          {std::to_string(node + 3), "4"}, {std::to_string(node + 4), "5"}});
        body += "POTE\n";
        for (int node = 1; node <= 60; node += 5)
            body += data({{std::to_string(node), "1.5"}, {std::to_string(node + 1), "2.5"},
                          {std::to_string(node + 2), "3.5"}, {std::to_string(node + 3), "4.5"},
                          {std::to_string(node + 4), std::to_string(step)}});
    }
    // 320 is 256 plus 64, so every position within a chunk and within a stretch is met, with some
    // to spare.
    for (std::size_t shift = 0; shift < 320; ++shift) {
        // Only the first header line grows, one byte a round. It is never tested, so the records
        // stay the same while everything after it moves.
        std::string file(shift + 1, '-');
        file += "\nh\nh\nh\nh\nh\nNUM     6\n";
        file += body;
        // The first pair of a block, a fifth pair in the middle, the last pair of the last line,
        // and a number that is not there, for which each block is read to its end.
        for (const std::int32_t wanted : {1, 30, 60, 61}) {
            // Worked out once for each file and number, then held against every level, so the
            // paths are compared with a separate scan and not just with one another.
            const std::string expected = testing::reference_scan(file, "POTE", wanted);
            for (const simd_level level : testing::supported_levels()) {
                ASSERT_EQ(scan_text(file, "POTE", wanted, SIZE_MAX, level), expected)
                    << "shift " << shift << ", wanted " << wanted << ", " << simd_level_name(level);
            }
        }
    }
}

// The same run through real files, as the program makes it.
TEST(ExtractSeries, ReadsAndWritesOpenFiles) {
    // Temporary files vanish when closed, so the test leaves nothing behind.
    std::FILE* transient = std::tmpfile();
    std::FILE* csv = std::tmpfile();
    ASSERT_NE(transient, nullptr);
    ASSERT_NE(csv, nullptr);
    std::string text = one_step;
    for (int step = 0; step < 3000; ++step) text += time_pair(std::to_string(step)) + "POTE\n" + data({{"25003", "1"}});
    std::fwrite(text.data(), 1, text.size(), transient);
    // Moves from writing to reading, which a stream opened for both allows only after a flush or a
    // change of position. The scan then starts at the first byte.
    std::rewind(transient);

    // Both streams stay open afterwards: the caller asks them for errors, reads back the CSV and
    // closes them.
    extract_series(transient, csv, "POTE", 25003);
    EXPECT_EQ(std::ferror(transient), 0);
    EXPECT_EQ(std::ferror(csv), 0);

    std::rewind(csv);
    // Must hold the whole output, or the comparison sees a cut text. 3001 records of at most 21
    // characters, such as "2999.000000,1.000000" and its line end, come to about 63000.
    std::string written(200000, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), csv));
    std::fclose(transient);
    std::fclose(csv);
    EXPECT_EQ(written, scan_text(text, "POTE", 25003));
    // 19 characters for the first record and 18 for the second. This ties the output to literal
    // text, where the check before it only compares two runs.
    EXPECT_EQ(written.substr(0, 37), "0.500000,12.345000\n0.000000,1.000000\n");
}

#ifdef __GLIBC__
// A stream whose reads fail once after `good` bytes, then would go on.
struct flaky_stream {
    // `good` must not exceed the size of `text`. `at` is the next byte to hand out, and `failed`
    // stays set once the failure has been given, which is what makes it happen only once.
    std::string text;
    std::size_t good;
    std::size_t at = 0;
    bool failed = false;
};

// Follows the rules for a cookie's read function: the count of bytes, 0 at the end, -1 for an
// error. With `good` at 100, reads stop at exactly 100 bytes, the next call returns -1 and leaves
// `at` alone, and calls after that go on from byte 100.
ssize_t read_flaky(void* cookie, char* into, std::size_t most) {
    auto& stream = *static_cast<flaky_stream*>(cookie);
    if (stream.at >= stream.good && !stream.failed) {
        stream.failed = true;
        return -1;
    }
    // Until the failure no read may pass `good`, however much is asked for; otherwise the bytes
    // before the failure would not be a known prefix of the text.
    const std::size_t limit = stream.failed ? stream.text.size() : stream.good;
    const std::size_t count = std::min(most, limit - stream.at);
    stream.text.copy(into, count, stream.at);
    stream.at += count;
    return static_cast<ssize_t>(count);
}

TEST(ExtractSeries, StopsAtTheFirstReadFailure) {
    std::string text = header();
    for (int step = 0; step < 20000; ++step) text += time_pair(std::to_string(step)) + "POTE\n" + data({{"25003", "1"}});
    // The stream has its own copy of the text, and `transient` keeps a pointer to it, so it has to
    // outlive that FILE.
    flaky_stream stream{text, text.size() / 2};
    std::FILE* transient = fopencookie(&stream, "r", cookie_io_functions_t{read_flaky, nullptr, nullptr, nullptr});
    std::FILE* csv = std::tmpfile();
    ASSERT_NE(transient, nullptr);
    // Has to come before the first read from the stream. Without a buffer, the stream holds back
    // no bytes of its own between the callback and the reader.
    std::setvbuf(transient, nullptr, _IONBF, 0);

    extract_series(transient, csv, "POTE", 25003);
    // The failure is left on the stream for the caller to find; the CSV stream itself has no
    // error.
    EXPECT_NE(std::ferror(transient), 0);
    EXPECT_EQ(std::ferror(csv), 0);
    std::rewind(csv);
    // As large as the input, which is enough: each step's record is shorter than the lines it
    // comes from.
    std::string written(text.size(), '\0');
    written.resize(std::fread(written.data(), 1, written.size(), csv));
    std::fclose(transient);
    std::fclose(csv);
    // The records of what came before the failure, and none after it.
    const std::string before_failure = scan_text(text.substr(0, stream.good), "POTE", 25003);
    // Without this, two empty texts would agree and the test would pass with nothing read.
    EXPECT_GT(before_failure.size(), 0u);
    EXPECT_EQ(written, before_failure);
}
#endif

}  // namespace
}  // namespace korlix

namespace korlix {
namespace {

// Every build runs the portable paths, every x86-64 build SSE2; the programs
// use the widest this processor runs, unless the build caps it.
TEST(SimdLevel, ThisProcessorRunsTheBaseline) {
    // The other tests loop over this list, so an empty one would let them pass without a single
    // check.
    const std::vector<simd_level> levels = testing::supported_levels();
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.front(), simd_level::portable);
#if defined(__x86_64__) || defined(_M_X64)
    // SSE2 belongs to the x86-64 baseline, so no such processor lacks it.
    EXPECT_TRUE(simd_level_supported(simd_level::sse2));
#endif
    // The level the programs choose must be one that this processor can run, or they would stop at
    // an illegal instruction.
    EXPECT_TRUE(simd_level_supported(best_simd_level()));
    std::string names;
    for (const simd_level level : levels) {
        names += ' ';
        names += simd_level_name(level);
    }
    // Puts the levels in the test log, since a green run says nothing about those this processor
    // lacks. The name is copied into a std::string because %s needs a terminating NUL; the
    // temporary lives until printf returns.
    std::printf("bulk paths run here:%s; the programs use %s\n", names.c_str(),
                std::string(simd_level_name(best_simd_level())).c_str());
}

}  // namespace
}  // namespace korlix
