// Reading observation files: CSV rows (a row without quotes is read sixteen
// bytes at a time, others a character at a time), the observations in
// them, where their fields lie for the second reading, and the order of
// the requests they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "table/observations/csv_reader.hpp"
#include "table/observations/observation_file.hpp"
#include "table/observations/observation_set.hpp"
#include "table/run/series_list.hpp"
#include "table/run/text_file.hpp"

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
std::vector<read_row> reference_rows(std::string_view text, std::string& error) {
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
        const std::vector<read_row> expected = reference_rows(text, expected_error);
        EXPECT_EQ(csv_rows(text, error), expected) << text;
        EXPECT_EQ(error, expected_error) << text;
        // The plain reader takes the first line whole when it holds no
        // quote and at most four fields, and nothing otherwise.
        const std::string_view line = std::string_view(text).substr(0, text.find('\n'));
        std::vector<std::string> split(1);
        for (const char c : line) {
            if (c == ',') {
                split.emplace_back();
            } else {
                split.back() += c;
            }
        }
        if (split.back().ends_with('\r')) split.back().pop_back();
        const bool plain = !text.empty() && line.find('"') == std::string_view::npos && split.size() <= 4;
        csv_cursor cursor{text};
        std::string_view fields[4];
        const std::size_t count = next_unquoted_row(cursor, fields);
        EXPECT_EQ(count, plain ? split.size() : 0) << text;
        EXPECT_EQ(cursor.at, plain ? line.size() + 1 : 0) << text;
        if (count == split.size()) {
            EXPECT_EQ(std::vector<std::string>(fields, fields + count), split) << text;
        }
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
// the error that ended them; read by the general reader, or as a run
// gathers them (rows on one line without quotes by the plain reader).
std::vector<std::string> observations(std::string_view text, bool site_samples, std::string& error,
                                      bool gathered = false) {
    std::vector<std::string> read;
    observation_reader reader;
    if (!start_observations(reader, observation_input{text, site_samples}, error)) return read;
    observation_fields f;
    field_places places;
    while (gathered ? next_observation(reader, f, places, error) : next_observation(reader, f, error)) {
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
        {"series,time,observed\nW7,1,2\r\nW7,2,0,75\n", false, {"2||W7|1|2"},
         "line 3: too many fields (4, the header has 3); a decimal comma?"},
        // More columns than the plain reader takes; a quoted row among plain ones; no line end at the end.
        {"series,time" + std::string(40, ',') + "\nW7,1" + std::string(40, ',') + "\n\"W8\",2" + std::string(40, ',') +
             "\nW9,3" + std::string(40, ','),
         false, {"2||W7|1|", "3||W8|2|", "4||W9|3|"}, ""},
        {"time,observed\n1,2\n", false, {}, "line 1: the header names no series column"},
        {"", false, {}, "it holds no header line"},
        {"W7 01/05/2024 13:30:00 2.5\r\n\n  W8\t01/05/2024 00:00:00  -1\n", true,
         {"1||W7|01/05/2024 13:30:00|2.5", "3||W8|01/05/2024 00:00:00|-1"}, ""},
        {"W7 01/05/2024 2.5\n", true, {}, "line 1: a site sample line holds four fields (site date time value), not 3"},
        {"W7 2024-05-01 13:30:00 2.5\n", true, {}, "line 1: a site sample date and time are DD/MM/YYYY HH:MM:SS"},
    };
    for (const Case& c : cases) {
        for (const bool gathered : {false, true}) {
            std::string error;
            EXPECT_EQ(observations(c.text, c.site_samples, error, gathered), c.read) << c.text;
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text;
            EXPECT_EQ(error.empty(), c.error.empty()) << c.text;
        }
    }
}

// The fields as a text, for comparing: all that a run reads again.
std::string placed_text(const observation_fields& fields) {
    return std::string(fields.name) + "|" + std::string(fields.time) + "|" + std::string(fields.observed) + "|" +
           std::string(fields.reference_series) + "|" + std::string(fields.reference_time) + "|" +
           std::string(fields.weight) + "|" + std::string(fields.group);
}

TEST(ObservationFile, FieldsFoundAgainWhereTheFirstReadingFoundThem) {
    const std::string wide(70'000, 'x');  // a field past which others lie more than 64 KiB into the row
    struct Case {
        std::string text;
        bool site_samples;
    };
    const Case cases[] = {
        {"name,series,time,observed,reference_series,reference_time,weight,group\n"
         "w1,W7,1,2.5,W8,0.5,2,g1\n"
         " w2 , W7 ,\t2\t, -1 ,,, , \r\n"
         "\n\n\n"
         ",W7,3,,,,,\n"
         "\"w,3\",\"W7\",\"4\",\"1\",\"\",\"\",\"1\",\"g\"\r\n"
         "\"w\"\"4\",W7,5,\"a \"\"b\"\"\",W8,,,\n"
         ",W7,6,7,,,,",
         false},
        {"extra,name,series,time,observed\n" + wide + ",w1,W7,1,2\n,w2,W7,2,3\n" + wide + ",,W7,3,\n", false},
        {"series,time,observed,name\nW7,1,2," + wide + "\nW7,2,3,w2\n", false},
        {"W7 01/05/2024 13:30:00 2.5\r\n\n  W8\t01/05/2024 00:00:00  -1\n", true},
    };
    for (const Case& c : cases) {
        observation_reader first;
        std::string error;
        ASSERT_TRUE(start_observations(first, observation_input{c.text, c.site_samples}, error)) << error;
        observation_reader again = first;
        std::vector<std::string> read;
        std::vector<field_places> places;
        observation_reader general = first;
        observation_fields fields;
        observation_fields general_fields;
        for (field_places placed; next_observation(first, fields, placed, error);) {
            read.push_back(placed_text(fields));
            places.push_back(placed);
            // As the general reader reads it.
            ASSERT_TRUE(next_observation(general, general_fields, error)) << error;
            EXPECT_EQ(placed_text(general_fields), read.back());
            EXPECT_EQ(general_fields.line, fields.line);
            EXPECT_EQ(general.cursor.at, first.cursor.at);
        }
        ASSERT_TRUE(error.empty()) << error;
        EXPECT_FALSE(next_observation(general, general_fields, error));
        ASSERT_FALSE(read.empty());
        // The rows in reverse, as the second reading never goes: each found
        // from its places alone.
        for (std::size_t i = read.size(); i-- > 0;) {
            fields_at(again, places[i], fields);
            EXPECT_EQ(placed_text(fields), read[i]) << c.text.substr(0, 80) << " row " << i;
        }
    }
}

// The requests an observation file makes: each slot holds its request's
// time, a series' slots in time order, equal times in the file's order;
// against a plain stable sort of every request by series and time.
TEST(ObservationSet, RequestsInTimeOrderEqualTimesInTheFilesOrder) {
    std::mt19937_64 random(27);
    // Times equal in value but not in text, and times that differ in their lowest bits only.
    const char* const times[] = {"0",   "-0",  "-0.0", "1",   "1.0", "1.0000000000000002", "1.0000000000000004",
                                 "2.5", "-3",  "1e-300", "-1e-300", "7", "100", "0.1"};
    for (int round = 0; round < 6; ++round) {
        // A few series; one that many differences refer to, at times drawn
        // from a short list (many equal), so that its requests need the
        // sort of long interleaved runs.
        const int rows = round < 3 ? 40 : 3000;
        std::string text = "series,time,reference_series,reference_time\n";
        struct request {
            int series;
            double time;
            std::size_t number;
        };
        std::vector<request> requests;
        std::vector<std::pair<std::size_t, std::size_t>> of_row;  // each row's requests: own, reference
        for (int i = 0; i < rows; ++i) {
            const int own = 1 + static_cast<int>(random() % 4);
            const std::string time = times[random() % std::size(times)];
            std::string reference_series;
            std::string reference_time;
            int referred = own;
            double referred_time = std::stod(time);
            if (random() % 3 != 0) {
                referred = random() % 2 == 0 ? 9 : own;
                reference_series = "POTE:" + std::to_string(referred);
                if (random() % 2 == 0) {
                    reference_time = times[random() % std::size(times)];
                    referred_time = std::stod(reference_time);
                }
            }
            text += "POTE:" + std::to_string(own) + "," + time + "," + reference_series + "," + reference_time + "\n";
            const std::size_t first = requests.size();
            requests.push_back({own, std::stod(time), first});
            const bool difference = !reference_series.empty() || !reference_time.empty();
            if (difference) requests.push_back({referred, referred_time, first + 1});
            of_row.emplace_back(first, difference ? first + 1 : SIZE_MAX);
        }
        series_list series;
        observation_set set;
        std::vector<request_scratch> scratch;
        ASSERT_EQ(read_observations(message_sink{}, observation_input{text, false}, "obs.csv", calendar_start{}, series, set, scratch), 0);
        order_observations(set, series.series.size(), calendar_start{}, scratch);
        ASSERT_EQ(set.count, static_cast<std::size_t>(rows));
        // The run's series are in the order they first come; each request's
        // slot is its place among all, by series, then by time, then by
        // number.
        std::vector<int> series_order;
        for (std::size_t s = 0; s < series.series.size(); ++s) {
            series_order.push_back(std::stoi(series_name(series, s).substr(5)));
        }
        const auto series_rank = [&](int node) {
            return std::find(series_order.begin(), series_order.end(), node) - series_order.begin();
        };
        std::vector<request> ordered = requests;
        std::stable_sort(ordered.begin(), ordered.end(), [&](const request& a, const request& b) {
            if (series_rank(a.series) != series_rank(b.series)) return series_rank(a.series) < series_rank(b.series);
            return a.time < b.time;
        });
        std::vector<std::uint32_t> slot_of(requests.size());
        for (std::size_t k = 0; k < ordered.size(); ++k) slot_of[ordered[k].number] = static_cast<std::uint32_t>(k);
        for (int i = 0; i < rows; ++i) {
            const auto [own, reference] = of_row[static_cast<std::size_t>(i)];
            ASSERT_EQ(set.slot[static_cast<std::size_t>(i)], slot_of[own]) << "round " << round << " row " << i;
            EXPECT_EQ(set.times[set.slot[static_cast<std::size_t>(i)]], requests[own].time);
            const std::uint32_t expected = reference == SIZE_MAX ? no_reference : slot_of[reference];
            ASSERT_EQ(set.reference_slot[static_cast<std::size_t>(i)], expected) << "round " << round << " row " << i;
        }
    }
}

}  // namespace
}  // namespace korlix
