// Reading observation files: CSV rows (a row without quotes is read sixteen
// bytes at a time, others a character at a time), and the observations in
// them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "table/observations/csv_reader.hpp"
#include "table/observations/observation_file.hpp"

namespace korlix {
namespace {

// One row as read: its line and fields, or the error that ended the text.
struct read_row {
    std::size_t line = 0;
    std::vector<std::string> fields;
    bool operator==(const read_row&) const = default;
};

// CSV as RFC 4180 has it, a character at a time: a quoted field runs to a
// quote that no second quote follows ("" for one), line ends and all, and
// may be followed by CR LF; an unquoted field runs to a comma or a line end,
// less a CR before the line end. Blank rows (one field of blanks and tabs)
// are passed over.
std::vector<read_row> plain_rows(std::string_view text, std::string& error) {
    std::vector<read_row> rows;
    std::size_t at = 0;
    std::size_t line = 1;
    while (at < text.size()) {
        read_row row{line, {}};
        for (bool ended = false; !ended; ++at) {
            std::string field;
            if (at < text.size() && text[at] == '"') {
                for (++at;; ++at) {
                    if (at == text.size()) {
                        error = "line " + std::to_string(row.line) + ": a quote is not closed";
                        return rows;
                    }
                    if (text[at] == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        ++at;
                    } else if (text[at] == '"') {
                        break;
                    } else {
                        line += text[at] == '\n' ? 1 : 0;
                        field += text[at];
                    }
                }
                ++at;
                if (text.substr(at, 2) == "\r\n") ++at;
                if (at < text.size() && text[at] != ',' && text[at] != '\n') {
                    error = "line " + std::to_string(line) + ": text after a closing quote";
                    return rows;
                }
            } else {
                for (; at < text.size() && text[at] != ',' && text[at] != '\n'; ++at) field += text[at];
                if (!field.empty() && field.back() == '\r' && (at == text.size() || text[at] == '\n')) field.pop_back();
            }
            row.fields.push_back(field);
            ended = at >= text.size() || text[at] == '\n';
        }
        ++line;
        if (row.fields.size() != 1 || row.fields[0].find_first_not_of(" \t") != std::string::npos) rows.push_back(row);
    }
    return rows;
}

std::vector<read_row> csv_rows(std::string_view text, std::string& error) {
    std::vector<read_row> rows;
    csv_cursor cursor{text};
    csv_row row;
    std::size_t line = 0;
    while (next_csv_row(cursor, row, line, error)) rows.push_back(read_row{line, {row.fields.begin(), row.fields.end()}});
    return rows;
}

TEST(CsvRows, AgreeWithReadingACharacterAtATime) {
    std::mt19937 random(5);
    const std::string pieces[] = {"a", "bc", "12.5", ",", ",", "\n", "\r\n", "\r", "\"", "\"\"", " ", "\t", "xyzxyzxyz"};
    for (int i = 0; i < 100'000; ++i) {
        std::string text;
        for (std::size_t n = random() % 24; n > 0; --n) text += pieces[random() % std::size(pieces)];
        std::string expected_error;
        std::string error;
        const std::vector<read_row> expected = plain_rows(text, expected_error);
        EXPECT_EQ(csv_rows(text, error), expected) << text;
        EXPECT_EQ(error, expected_error) << text;
    }
}

TEST(CsvRows, QuotedFieldsAndLineEnds) {
    struct Case {
        std::string text;
        std::vector<read_row> rows;
        std::string error;
    };
    const Case cases[] = {
        {"a,b\r\nc,d", {{1, {"a", "b"}}, {2, {"c", "d"}}}, ""},
        {"\"a,b\",\"say \"\"hi\"\"\",\"\"\n", {{1, {"a,b", "say \"hi\"", ""}}}, ""},
        {"\"two\nlines\",x\ny\n", {{1, {"two\nlines", "x"}}, {3, {"y"}}}, ""},
        {"a\n\n  \n\t\nb,\n", {{1, {"a"}}, {5, {"b", ""}}}, ""},
        {"a,\"\"\"\",b\"c\n", {{1, {"a", "\"", "b\"c"}}}, ""},
        {"\"open\n", {}, "line 1: a quote is not closed"},
        {"ok\n\"a\"b\n", {{1, {"ok"}}}, "line 2: text after a closing quote"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(csv_rows(c.text, error), c.rows) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// The observations of a text, each as "line|name|series|time|observed", or
// the error that ended them.
std::vector<std::string> observations(std::string_view text, bool site_samples, std::string& error) {
    std::vector<std::string> read;
    observation_reader reader;
    if (!start_observations(reader, text, site_samples, error)) return read;
    observation_fields f;
    while (next_observation(reader, f, error)) {
        read.push_back(std::to_string(f.line) + "|" + std::string(f.name) + "|" + std::string(f.series) + "|" +
                       std::string(f.time) + "|" + std::string(f.observed));
    }
    return read;
}

TEST(ObservationFile, ColumnsByNameRowsInOrder) {
    struct Case {
        std::string text;
        bool site_samples;
        std::vector<std::string> read;
        std::string error;
    };
    const Case cases[] = {
        {"Time , extra,SERIES\n1.5,x, W7 \n\n2,y,POTE:7\n", false, {"2||W7|1.5|", "4||POTE:7|2|"}, ""},
        {"name,series,time,observed\nw1,W7,1,2.5\n,W7,2,\n", false, {"2|w1|W7|1|2.5", "3||W7|2|"}, ""},
        // A line with a field less than the header, even an empty last one,
        // cannot be told from a line whose columns moved.
        {"name,series,time,observed\nw1,W7,1,2.5\n,W7,2\n", false, {"2|w1|W7|1|2.5"}, "line 3: too few fields (3, the header has 4)"},
        {"series,time\nW7\n", false, {}, "line 2: too few fields (1, the header has 2)"},
        {"series,time\n,1\n", false, {}, "line 2: no series"},
        {"time,observed\n1,2\n", false, {}, "line 1: the header names no series column"},
        {"", false, {}, "it holds no header line"},
        {"W7 01/05/2024 13:30:00 2.5\r\n\n  W8\t01/05/2024 00:00:00  -1\n", true,
         {"1||W7|01/05/2024 13:30:00|2.5", "3||W8|01/05/2024 00:00:00|-1"}, ""},
        {"W7 01/05/2024 2.5\n", true, {}, "line 1: a site sample line holds four fields (site date time value), not 3"},
        {"W7 2024-05-01 13:30:00 2.5\n", true, {}, "line 1: a site sample date and time are DD/MM/YYYY HH:MM:SS"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(observations(c.text, c.site_samples, error), c.read) << c.text;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text;
        EXPECT_EQ(error.empty(), c.error.empty()) << c.text;
    }
}

}  // namespace
}  // namespace korlix
