// The C API (capi/korlix.h) against the programs: the same series, long
// lists, reports, observations, fit and observation data as korlix and
// korlix-table write for the same files, and a status and message for
// every bad input at its surface. Only the header's surface is used.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include <charconv>
#include <cmath>
#include <numeric>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "capi/korlix.h"
#include "support/observation_runs.hpp"
#include "support/run_program.hpp"
#include "support/simulation_files.hpp"

namespace korlix::testing {
namespace {

// ---- the API's results as the programs' text --------------------------------

std::string csv_cell(std::string_view text) {
    // A cell is quoted only when it holds a comma, a quote or a line end. Quotes inside are
    // doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string cell = "\"";
    for (const char c : text) cell += c == '"' ? std::string("\"\"") : std::string(1, c);
    return cell + "\"";
}

// A value as a cell: six decimals; empty for none.
std::string value_cell(double value) { return std::isnan(value) ? std::string() : six_decimals(value); }

// The label comes with its length and the string is built from both, so nothing here depends on a
// terminating null.
std::string label_of(const korlix_table* table, std::size_t step) {
    std::size_t size = 0;
    const char* text = korlix_table_label(table, step, &size);
    return std::string(text, size);
}

std::string wide_csv(const korlix_table* table) {
    const std::size_t series = korlix_table_series(table);
    std::string out = "label";
    for (std::size_t c = 0; c < series; ++c) out += "," + csv_cell(korlix_table_series_name(table, c));
    out += "\n";
    // One block, step after step: the value of step s and series c is at s * series + c. With 3
    // series, step 2 and series 1 are at index 7. A cell without a number is NaN and becomes
    // empty.
    const double* values = korlix_table_values(table);
    for (std::size_t s = 0; s < korlix_table_steps(table); ++s) {
        out += csv_cell(label_of(table, s));
        for (std::size_t c = 0; c < series; ++c) {
            out += ',';
            out += value_cell(values[s * series + c]);
        }
        out += "\n";
    }
    return out;
}

// In the long form the values, steps and series run side by side, one element per record. The two
// index arrays lead to the record's label and to the name, type and number of its series.
std::string long_csv(const korlix_table* table) {
    std::string out = "label,series,type,no,value\n";
    const double* values = korlix_table_values(table);
    const std::uint64_t* steps = korlix_table_record_steps(table);
    const std::uint32_t* series = korlix_table_record_series(table);
    for (std::size_t r = 0; r < korlix_table_entries(table); ++r) {
        out += csv_cell(label_of(table, steps[r])) + "," + csv_cell(korlix_table_series_name(table, series[r])) + "," +
               csv_cell(korlix_table_series_type(table, series[r])) + "," +
               std::to_string(korlix_table_series_number(table, series[r])) + "," + value_cell(values[r]) + "\n";
    }
    return out;
}

// The program's text file with LF line ends.
std::string lf_text(const std::string& text) {
    std::string out;
    for (const std::string& line : lines_of(text)) out += line + "\n";
    return out;
}

// `value` written as `cell` is written (its decimals, or its exponent's
// form), so that a rounded cell and the value it rounds compare.
std::string written_like(double value, const std::string& cell) {
    // An undefined value has to meet an empty cell, since that is how the programs write it.
    if (std::isnan(value)) return std::string();
    char text[64];
    const std::size_t point = cell.find('.');
    const std::size_t exponent = cell.find_first_of("eE");
    if (exponent != std::string::npos) {
        // The decimals are those between point and exponent: 1.5e+06 has its point at 1 and its e
        // at 3, so 3 - 1 - 1 = 1. Without a point there are none.
        const int digits = point == std::string::npos ? 0 : static_cast<int>(exponent - point - 1);
        return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, digits).ptr);
    }
    // 0.0379817 has nine characters and its point at 1, so seven decimals are asked for. Taking
    // the count from the cell lets one function serve cells of six decimals and cells of six
    // significant digits.
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(cell.size() - point - 1);
    // std::to_chars writes no terminating null, so the string is bounded by the pointer it
    // returns. It does not follow the locale either, and the decimal sign stays a point.
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr);
}

// ---- handles that free themselves -------------------------------------------

struct request {
    korlix_request* handle = nullptr;
    // A constructor has no status to return, so a failure is recorded as a failure of the running
    // test.
    request() { EXPECT_EQ(korlix_request_new(&handle), KORLIX_OK); }
    ~request() { korlix_request_free(&handle); }
    // Two copies would hold one handle, and the second destructor would free it again.
    request(const request&) = delete;
    request& operator=(const request&) = delete;
    // Returns the request so that calls can be chained. A refusal is recorded with the library's
    // message, but the test goes on.
    request& series(const std::string& text) {
        EXPECT_EQ(korlix_request_series(handle, text.c_str()), KORLIX_OK) << korlix_last_error();
        return *this;
    }
    request& option(const char* name, const std::string& value) {
        EXPECT_EQ(korlix_request_option(handle, name, value.c_str()), KORLIX_OK) << korlix_last_error();
        return *this;
    }
};

// Starts empty and is filled through &handle by a read. A refused call leaves the handle null, and
// the destructor then frees a null handle.
struct table {
    korlix_table* handle = nullptr;
    ~table() { korlix_table_free(&handle); }
};

// The same ownership for the result of korlix_observe.
struct observations {
    korlix_observations* handle = nullptr;
    ~observations() { korlix_observations_free(&handle); }
};

// ---- series ----------------------------------------------------------------

struct read_case {
    std::vector<std::string> series;
    // Each option is a name and a value: two arguments to the program, one call to the library.
    std::vector<std::pair<std::string, std::string>> options;  // also korlix-table's
};

TEST(Library, SeriesAreTheTablesCellForCell) {
    scratch_folder folder;
    const std::string source = utf8(folder / "run.trn");
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        simulation_writer writer(seed);
        const simulation_file file = writer.write(3 + writer.below(6), 20 + writer.below(40), seed % 3 == 0 ? 0 : 7);
        write_file(folder / "run.trn", file.text);
        const std::string a = file.types[0] + ":" + std::to_string(file.numbers[0]);
        // One text with two numbers after the colon asks for two series. The range below spans
        // eight numbers, n to n + 7.
        const std::string b = file.types[1] + ":" + std::to_string(file.numbers[1]) + "," + std::to_string(file.numbers[2]);
        const std::string range = file.types[0] + ":" + std::to_string(file.numbers[3]) + ".." +
                                  std::to_string(file.numbers[3] + 7);
        // The cases cover a plain list, a named series with full labels, a window in model time
        // and a window in dates. The last one needs the start, because without it dates and model
        // times cannot be compared.
        const read_case cases[] = {
            {{a, b}, {}},
            {{"N1=" + a, range, b}, {{"--labels", "full"}}},
            {{range}, {{"--from", "1"}, {"--to", "4.25"}}},
            {{a, b}, {{"--start", "2026-12-10"}, {"--from", "2026-12-11"}}},
        };
        for (const read_case& one : cases) {
            // The case is turned into program arguments here and into library calls below, so both
            // sides are asked for the same thing.
            std::vector<std::string> arguments = {source};
            arguments.insert(arguments.end(), one.series.begin(), one.series.end());
            for (const auto& [name, value] : one.options) arguments.insert(arguments.end(), {name, value});
            for (const int form : {KORLIX_WIDE, KORLIX_LONG}) {
                request asked;
                for (const std::string& text : one.series) asked.series(text);
                for (const auto& [name, value] : one.options) asked.option(name.c_str(), value);
                std::vector<std::string> run_arguments = arguments;
                // The wide form is what the program writes without --format, so only the long one
                // is named.
                if (form == KORLIX_LONG) run_arguments.insert(run_arguments.end(), {"--format", "long"});
                const program_run program = run_korlix_table(run_arguments);
                table read;
                const int status = korlix_read(source.c_str(), asked.handle, form, &read.handle);
                // The library's status and the program's exit status are the same numbers. When
                // both refuse the input there is no table to compare, and the next form follows.
                ASSERT_EQ(status, program.exit_status) << "seed " << seed << " " << korlix_last_error();
                if (status != KORLIX_OK) continue;
                const std::string api = form == KORLIX_WIDE ? wide_csv(read.handle) : long_csv(read.handle);
                ASSERT_EQ(api, lf_text(program.output)) << "seed " << seed << " form " << form;
                // The warnings are the program's messages.
                std::string said;
                // The library gives the bare message, while the program puts its name in front.
                // The prefix is added here so that whole lines can be searched for.
                for (std::size_t w = 0; w < korlix_table_warning_count(read.handle); ++w) {
                    said += std::string("korlix-table: ") + korlix_table_warning(read.handle, w) + "\n";
                }
                for (const std::string& line : lines_of(program.errors)) {
                    if (line.starts_with("korlix-table: ")) {
                        EXPECT_NE(said.find(line), std::string::npos) << line;
                    }
                }
                // An entry without a number is NaN and listed.
                std::size_t listed = 0;
                // The indexes point into the values array and have to rise strictly, which also
                // rules out an entry listed twice.
                const std::uint64_t* no_number = korlix_table_no_number(read.handle, &listed);
                for (std::size_t i = 0; i < listed; ++i) {
                    ASSERT_TRUE(std::isnan(korlix_table_values(read.handle)[no_number[i]]));
                    if (i > 0) {
                        ASSERT_LT(no_number[i - 1], no_number[i]);
                    }
                }
            }
        }
    }
}

TEST(Library, StepsHaveTheirTimes) {
    scratch_folder folder;
    // Six header lines, then four steps: two with dates, one with the model time 1.5, one with a
    // date again. The last value is a row of asterisks, as Fortran fills a field too narrow for
    // its number, so that record has no number.
    write_file(folder / "t.trn",
               "h\nh\nh\nh\nh\nh\nNUM 6\nDATUM\n2026-12-01 08:00:00\nPOTE\n     1    10.000\nDATUM\n2026-12-01 20:00\n"
               "POTE\n     1    20.000\nZEIT\n1.5\nPOTE\n     1    30.000\nDATUM\n2026-12-02\nPOTE\n     1 *********\n");
    const std::string source = utf8(folder / "t.trn");
    const double day = 86'400;
    // Times are seconds since 1970-01-01. It is 20,454 days from there to the start of 2026 and
    // 334 more to the first of December, so 20,788.
    const double first = 20'788 * day;  // 2026-12-01
    // Without a start the model time 1.5 has no place in the calendar, and its time is NaN. With
    // the start at 08:00 it becomes 1.5 days later, 2026-12-02 20:00. That is after the fourth
    // step's midnight of the same day: times follow the file and need not rise.
    struct {
        const char* start;
        int axis;
        std::vector<double> times;
    } cases[] = {
        {nullptr, KORLIX_CALENDAR_TIME, {first + 8 * 3600, first + 20 * 3600, NAN, first + day}},
        {"2026-12-01 08:00", KORLIX_CALENDAR_TIME, {first + 8 * 3600, first + 20 * 3600, first + 8 * 3600 + 1.5 * day, first + day}},
    };
    for (const auto& one : cases) {
        request asked;
        asked.series("POTE:1");
        if (one.start != nullptr) asked.option("--start", one.start);
        table read;
        ASSERT_EQ(korlix_read(source.c_str(), asked.handle, KORLIX_WIDE, &read.handle), KORLIX_OK) << korlix_last_error();
        EXPECT_EQ(korlix_table_time_axis(read.handle), one.axis);
        ASSERT_EQ(korlix_table_steps(read.handle), one.times.size());
        for (std::size_t s = 0; s < one.times.size(); ++s) {
            const double time = korlix_table_times(read.handle)[s];
            // NaN is not equal to itself, so it needs a check of its own. The other times are
            // whole seconds, which a double holds exactly, and are compared without a tolerance.
            if (std::isnan(one.times[s])) {
                EXPECT_TRUE(std::isnan(time)) << s;
            } else {
                EXPECT_EQ(time, one.times[s]) << s;
            }
        }
        std::size_t listed = 0;
        korlix_table_no_number(read.handle, &listed);
        // Only the asterisks are without a number, yet that record still counts among the four of
        // its series.
        EXPECT_EQ(listed, 1u);
        EXPECT_EQ(korlix_table_series_records(read.handle, 0), 4u);
    }
}

TEST(Library, ExtractionIsKorlixs) {
    scratch_folder folder;
    const std::string source = utf8(folder / "run.trn");
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        simulation_writer writer(seed);
        const simulation_file file = writer.write(2 + writer.below(5), 10 + writer.below(30), 5);
        write_file(folder / "run.trn", file.text);
        for (const std::int32_t number : {file.numbers[0], file.numbers[5], 99999}) {
            // korlix writes label and value alone, without a header, so the text to compare is
            // built without one too.
            const program_run korlix = run_korlix({source, file.types[0], std::to_string(number), utf8(folder / "out.csv")});
            ASSERT_EQ(korlix.exit_status, 0);
            table read;
            // The null request is allowed here and means no options and no progress callback.
            ASSERT_EQ(korlix_extract(source.c_str(), file.types[0].c_str(), number, nullptr, &read.handle), KORLIX_OK);
            std::string api;
            for (std::size_t r = 0; r < korlix_table_entries(read.handle); ++r) {
                api += label_of(read.handle, korlix_table_record_steps(read.handle)[r]) + "," +
                       value_cell(korlix_table_values(read.handle)[r]) + "\n";
            }
            ASSERT_EQ(api, lf_text(read_file(folder / "out.csv"))) << "seed " << seed << " number " << number;
        }
    }
}

// ---- what a file holds ---------------------------------------------------------

TEST(Library, SummaryIsTheListReport) {
    scratch_folder folder;
    const std::string source = utf8(folder / "run.trn");
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        simulation_writer writer(seed);
        write_file(folder / "run.trn", writer.write(2 + writer.below(5), 10 + writer.below(60), seed % 2 ? 6 : 0).text);
        const std::pair<int, const char*> formats[] = {
            {KORLIX_REPORT_TEXT, "--list"}, {KORLIX_REPORT_CSV, "--list=csv"}, {KORLIX_REPORT_JSON, "--list=json"}};
        // One summary serves the three formats, while the program reads the file anew for each of
        // them.
        korlix_summary* summary = nullptr;
        ASSERT_EQ(korlix_summarize(source.c_str(), nullptr, &summary), KORLIX_OK) << korlix_last_error();
        for (const auto& [format, option] : formats) {
            const program_run program = run_korlix_table({option, source, "-o", utf8(folder / "list.txt")});
            ASSERT_EQ(program.exit_status, 0);
            EXPECT_EQ(korlix_summary_report(summary, format), lf_text(read_file(folder / "list.txt"))) << option;
        }
        // Each type as the CSV report's row.
        const std::vector<std::string> rows = lines_of(korlix_summary_report(summary, KORLIX_REPORT_CSV));
        // The CSV report has a header and then one row per type, in the order of the summary's
        // index.
        ASSERT_EQ(korlix_summary_type_count(summary) + 1, rows.size());
        for (std::size_t i = 0; i < korlix_summary_type_count(summary); ++i) {
            korlix_type_summary type{};
            ASSERT_EQ(korlix_summary_type(summary, i, &type), KORLIX_OK);
            // The cells are found by position, so the numbers below have to follow the columns of
            // the CSV report.
            const std::vector<std::string> cells = split(rows[i + 1], ',');
            EXPECT_EQ(csv_cell(type.type), cells[0]);
            EXPECT_EQ(std::to_string(type.blocks), cells[2]);
            EXPECT_EQ(std::to_string(type.numbers), cells[4]);
            EXPECT_EQ(type.gapless ? "true" : "false", cells[7]);
            // The cell is rounded and the struct's value is not, so the value is written with the
            // cell's own decimals before the two are compared.
            EXPECT_EQ(written_like(type.highest_value, cells[10]), cells[10]);
            EXPECT_EQ(std::to_string(type.no_value), cells[11]);
        }
        korlix_type_summary none{};
        // An index past the last type is a bad request.
        EXPECT_EQ(korlix_summary_type(summary, 99, &none), KORLIX_BAD_REQUEST);
        // Of the size the caller compiled: this header's, or refused.
        korlix_type_summary sized{};
        // The caller passes the size of its own struct. With this header's size the call has to
        // give what the plain one gives.
        ASSERT_EQ(korlix_summary_type_sized(summary, 0, &sized, sizeof sized), KORLIX_OK);
        korlix_type_summary first{};
        ASSERT_EQ(korlix_summary_type(summary, 0, &first), KORLIX_OK);
        EXPECT_EQ(std::string(sized.type), first.type);
        EXPECT_EQ(sized.no_value, first.no_value);
        // Sixteen bytes more stand for a header with further fields. The library has to refuse
        // that size, since it could not fill fields it does not know.
        unsigned char newer[sizeof(korlix_type_summary) + 16] = {};
        EXPECT_EQ(korlix_summary_type_sized(summary, 0, newer, sizeof newer), KORLIX_BAD_REQUEST);
        // The handle is passed by address, so that freeing can also set it to null and a stale
        // pointer is not passed on by mistake.
        korlix_summary_free(&summary);
        EXPECT_EQ(summary, nullptr);
    }
}

// ---- observations ------------------------------------------------------------------

// A generated observation file of `run`: plain observations, differences
// against a time and a series, weights, groups, names given and made.
std::string observation_file(const generated_run& run, std::mt19937_64& random) {
    const auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
    std::string text = "name,series,time,observed,reference_time,reference_series,weight,group\n";
    for (int i = 0, count = 3 + below(20); i < count; ++i) {
        // The rows name their series N1 to N4, which the caller has to define in its request and
        // on the program's command line.
        const int node = 1 + below(4);
        const double days = below(60) / 8.0;
        // About a third of the rows leave the name to be made by the program. The given names
        // carry the row's index and so do not repeat.
        std::string name = below(3) == 0 ? "" : "o" + std::to_string(i);
        std::string reference_time, reference_series;
        // A row gets at most one reference: a time in one row of five, and in one of six of the
        // others a series, which may be the row's own.
        if (below(5) == 0) {
            reference_time = run_time(run, below(20) / 8.0);
        } else if (below(6) == 0) {
            reference_series = "N" + std::to_string(1 + below(4));
        }
        const std::string weight = below(3) == 0 ? std::to_string(below(4)) + ".5" : "";
        const std::string group = below(2) == 0 ? "g" + std::to_string(below(3)) : "";
        // Written as the shortest text of their number, as rows given as
        // numbers are.
        const std::string observed =
            below(9) == 0 ? "" : std::to_string(10 * node + below(100)) + "." + std::to_string(1 + below(9));
        // The cells follow the header's order. The observed text ends in a digit from 1 to 9, so
        // 23.4 survives the way through a double, where 23.0 would come back as 23.
        text += name + ",N" + std::to_string(node) + "," + run_time(run, days) + "," + observed + "," + reference_time +
                "," + reference_series + "," + weight + "," + group + "\n";
    }
    return text;
}

// Holds one result of korlix_observe to the three files the program wrote for the same input: the
// table row by row, the fit value by value, the observation data as one text. The last argument
// says in messages how the observations were given.
void expect_observations_as_written(const korlix_observations* found, const std::string& table_text,
                                    const std::string& fit_text, const std::string& data_text, const std::string& what) {
    const std::vector<std::string> rows = lines_of(table_text);
    // A failing ASSERT leaves this function and not the test that called it. Here it keeps the
    // loop from reading past the rows.
    ASSERT_EQ(korlix_observations_count(found) + 1, rows.size()) << what;
    const double* simulated = korlix_observations_values(found, KORLIX_SIMULATED);
    const double* residual = korlix_observations_values(found, KORLIX_RESIDUAL);
    for (std::size_t r = 0; r < korlix_observations_count(found); ++r) {
        const std::vector<std::string> cells = split(rows[r + 1], ',');
        EXPECT_EQ(korlix_observations_text(found, KORLIX_NAME, r), cells[0]) << what << " row " << r;
        EXPECT_EQ(korlix_observations_text(found, KORLIX_SERIES, r), cells[1]) << what;
        EXPECT_EQ(korlix_observations_text(found, KORLIX_TIME_TEXT, r), cells[2]) << what;
        // Cell 3 is the simulated value, cell 5 the residual. Undefined values are NaN on the
        // library's side and blank in the file, and value_cell turns the one into the other.
        EXPECT_EQ(value_cell(simulated[r]), cells[3]) << what << " row " << r;
        EXPECT_EQ(value_cell(residual[r]), cells[5]) << what << " row " << r;
        // The two reference columns are written only when the observations hold a difference, and
        // this call tells whether they do.
        if (korlix_observations_differences(found)) {
            EXPECT_EQ(korlix_observations_text(found, KORLIX_REFERENCE_SERIES, r), cells[6]) << what;
            // A row with fewer than eight cells counts as having an empty reference time.
            EXPECT_EQ(korlix_observations_text(found, KORLIX_REFERENCE_TIME, r), cells.size() > 7 ? cells[7] : "") << what;
        }
    }
    const std::vector<std::string> fit = lines_of(fit_text);
    ASSERT_EQ(korlix_fit_rows(found) + 1, fit.size()) << what;
    for (std::size_t g = 0; g < korlix_fit_rows(found); ++g) {
        const std::vector<std::string> cells = split(fit[g + 1], ',');
        EXPECT_EQ(korlix_fit_group(found, g), cells[0]) << what;
        for (std::size_t c = 0; c < KORLIX_FIT_COLUMNS; ++c) {
            // Each group has a block of KORLIX_FIT_COLUMNS values. The file's row has the group's
            // name in front, so value c belongs to cell c + 1. The count is among the values and
            // compares as a number without decimals.
            const double value = korlix_fit_values(found)[g * KORLIX_FIT_COLUMNS + c];
            EXPECT_EQ(written_like(value, cells[c + 1]), cells[c + 1]) << what << " " << korlix_fit_column(c);
        }
    }
    EXPECT_EQ(korlix_observation_data(found), lf_text(data_text)) << what;
}

// Every text at the library's surface is UTF-8, on Windows too: names the
// transient file's code page cannot hold are taken, and come back whole.
TEST(Library, NamesAreUtf8WhateverTheCodePage) {
    scratch_folder folder;
    // Node 7 has the value 10 at time 1 and 20 at time 2, so the observation at 1.5 below lies
    // between two steps.
    write_file(folder / "run.trn", "h\nh\nh\nh\nh\nh\nNUM     6\nZEIT\n1\nPOTE\n     7      10.0\n"
                                   "ZEIT\n2\nPOTE\n     7      20.0\n");
    const std::string source = utf8(folder / "run.trn");
    const std::string far = "\u041A\u0440\u0430\u0439";  // no Western code page holds it
    request asked;
    // The name before the equals sign is the caller's own. The observation row below refers to the
    // series by it, so the name has to be matched on the way in as well as returned.
    asked.series(far + "=POTE:7");
    table read;
    ASSERT_EQ(korlix_read(source.c_str(), asked.handle, KORLIX_WIDE, &read.handle), KORLIX_OK) << korlix_last_error();
    EXPECT_EQ(std::string(korlix_table_series_name(read.handle, 0)), far);
    const std::string rows = "name,series,time,observed,group\nS\u00FCd_" + far + "," + far + ",1.5,14,hoehe\n";
    ASSERT_EQ(korlix_request_observation_text(asked.handle, "given", rows.data(), rows.size()), KORLIX_OK);
    observations found;
    ASSERT_EQ(korlix_observe(source.c_str(), asked.handle, &found.handle), KORLIX_OK) << korlix_last_error();
    EXPECT_EQ(std::string(korlix_observations_text(found.handle, KORLIX_NAME, 0)), "S\u00FCd_" + far);
    // The row gives no weight, so the data line holds 1. The observed value keeps its text, 14.
    EXPECT_EQ(std::string(korlix_observation_data(found.handle)), "S\u00FCd_" + far + " 14 1 hoehe\n");
}

TEST(Library, ObservationsAreTheProgramsTableFitAndData) {
    scratch_folder folder;
    std::mt19937_64 random(17);
    const std::string source = utf8(folder / "run.trn");
    // observation_file names its series N1 to N4, and these definitions give the names their
    // nodes.
    const std::string series[] = {"N1=POTE:1", "N2=POTE:2", "N3=POTE:3", "N4=POTE:4"};
    for (int round = 0; round < 40; ++round) {
        const generated_run run = write_run(random);
        write_file(folder / "run.trn", run.transient);
        const std::string observed = observation_file(run, random);
        write_file(folder / "obs.csv", observed);
        std::vector<std::string> arguments = {source, "--observations", utf8(folder / "obs.csv"), "-o",
                                              utf8(folder / "table.csv"), "--fit", utf8(folder / "fit.csv"),
                                              "--observation-data", utf8(folder / "data.txt"), "--allow-missing"};
        arguments.insert(arguments.end(), std::begin(series), std::end(series));
        request asked;
        for (const std::string& one : series) asked.series(one);
        // The table's six decimals, as the program writes them by default.
        asked.option("--digits", "6");
        // A flag is set with an empty value; any text there would be refused.
        asked.option("--allow-missing", "");
        if (run.start) {
            arguments.insert(arguments.end(), {"--start", "2026-05-01"});
            asked.option("--start", "2026-05-01");
        }
        // The program runs once in a round. Its files are the expected result for the four ways of
        // giving the observations below: file, text, rows and columns.
        const program_run program = run_korlix_table(arguments);
        // Given as the file, as its text, and as rows.
        ASSERT_EQ(korlix_request_observation_file(asked.handle, utf8(folder / "obs.csv").c_str()), KORLIX_OK);
        observations from_file;
        const int status = korlix_observe(source.c_str(), asked.handle, &from_file.handle);
        // A round that both sides refuse with the same status is in order. It is skipped, because
        // the files read next could still be those of an earlier round.
        ASSERT_EQ(status, program.exit_status) << "round " << round << ": " << korlix_last_error() << "\n" << program.errors;
        if (status != KORLIX_OK) continue;
        const std::string table_text = read_file(folder / "table.csv");
        const std::string fit_text = read_file(folder / "fit.csv");
        const std::string data_text = read_file(folder / "data.txt");
        expect_observations_as_written(from_file.handle, table_text, fit_text, data_text, "file, round " + std::to_string(round));

        // Giving observations again replaces the ones given before. If they were added instead,
        // the row counts would no longer match the table.
        ASSERT_EQ(korlix_request_observation_text(asked.handle, "given", observed.data(), observed.size()), KORLIX_OK);
        observations from_text;
        ASSERT_EQ(korlix_observe(source.c_str(), asked.handle, &from_text.handle), KORLIX_OK) << korlix_last_error();
        expect_observations_as_written(from_text.handle, table_text, fit_text, data_text, "text");

        // The rows and columns built below hold pointers into these strings, so cells must not
        // change while those pointers are in use.
        std::vector<std::vector<std::string>> cells;
        for (const std::string& line : lines_of(observed)) cells.push_back(split(line, ','));
        std::vector<korlix_observation> rows;
        // A blank cell becomes a null pointer or NaN, which is how a row of the C API leaves a
        // field out. The argument has to be an element of cells: the pointer into a temporary
        // would dangle.
        const auto text_or_null = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
        const auto number_or_nan = [](const std::string& text) { return text.empty() ? NAN : std::stod(text); };
        for (std::size_t r = 1; r < cells.size(); ++r) {
            const std::vector<std::string>& c = cells[r];
            // The time is given as text with 0 in the numeric field beside it, and the text has to
            // win. For the reference time the numeric field is NaN, so a null text there means
            // that the row has none.
            rows.push_back(korlix_observation{c[1].c_str(), c[2].c_str(), 0, number_or_nan(c[3]), text_or_null(c[0]),
                                              text_or_null(c[4]), NAN, text_or_null(c[5]), number_or_nan(c[6]),
                                              text_or_null(c[7])});
        }
        ASSERT_EQ(korlix_request_observations(asked.handle, rows.data(), rows.size()), KORLIX_OK);
        observations from_rows;
        ASSERT_EQ(korlix_observe(source.c_str(), asked.handle, &from_rows.handle), KORLIX_OK) << korlix_last_error();
        expect_observations_as_written(from_rows.handle, table_text, fit_text, data_text, "rows");

        // And as a data frame's columns of cell texts, in an order of their own.
        std::vector<std::size_t> order(cells[0].size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        // The order is shuffled because the heads, and not the places, say what each column holds.
        std::shuffle(order.begin(), order.end(), random);
        std::vector<const char*> heads;
        std::vector<std::vector<const char*>> columns;
        for (const std::size_t c : order) {
            heads.push_back(cells[0][c].c_str());
            // The reference is good until the next emplace_back, which may move the outer vector's
            // elements.
            std::vector<const char*>& column = columns.emplace_back();
            for (std::size_t r = 1; r < cells.size(); ++r) column.push_back(cells[r][c].c_str());
        }
        std::vector<const char* const*> column_cells;
        // The pointers are taken when the columns are complete, since push_back can move a
        // column's cells.
        for (const auto& column : columns) column_cells.push_back(column.data());
        // The count of rows leaves out the header, which went into heads.
        ASSERT_EQ(korlix_request_observation_columns(asked.handle, "frame", heads.data(), column_cells.data(),
                                                     heads.size(), cells.size() - 1),
                  KORLIX_OK);
        observations from_columns;
        ASSERT_EQ(korlix_observe(source.c_str(), asked.handle, &from_columns.handle), KORLIX_OK) << korlix_last_error();
        expect_observations_as_written(from_columns.handle, table_text, fit_text, data_text, "columns");
    }
}

// ---- bad input --------------------------------------------------------------

TEST(Library, RefusesBadInputWithAStatusAndAMessage) {
    scratch_folder folder;
    write_file(folder / "run.trn", "h\nh\nh\nh\nh\nh\nNUM 6\nZEIT\n1\nPOTE\n     1    10.000\n");
    // The second line has no colon, and the message has to name that line.
    write_file(folder / "bad_series.txt", "POTE:7\nPOTE\n");
    const std::string source = utf8(folder / "run.trn");
    const std::string missing = utf8(folder / "none.trn");
    const std::string bad_series = utf8(folder / "bad_series.txt");
    korlix_request* live = nullptr;
    ASSERT_EQ(korlix_request_new(&live), KORLIX_OK);
    // Freeing sets the handle to null, so a freed request reaches the library as a null one. The
    // cases for both expect the same message.
    korlix_request* freed = nullptr;
    ASSERT_EQ(korlix_request_new(&freed), KORLIX_OK);
    korlix_request_free(&freed);
    EXPECT_EQ(freed, nullptr);
    korlix_request_free(&freed);  // twice: nothing
    korlix_request_free(nullptr);
    korlix_table* out = nullptr;
    korlix_observations* found = nullptr;
    const std::int32_t numbers[] = {1, 2};
    // The fields set to null or NaN are mostly those a row may leave out. This row lacks its
    // series and the next its time, which a row must have.
    const korlix_observation no_series{nullptr, "1", 0, 1, nullptr, nullptr, NAN, nullptr, NAN, nullptr};
    // With a null time text the numeric time counts, and NaN is not a time.
    const korlix_observation no_time{"POTE:1", nullptr, NAN, 1, nullptr, nullptr, NAN, nullptr, NAN, nullptr};
    const char* const heads[] = {"series"};
    const char* const cell[] = {"POTE:1"};
    // 0xFC is a letter in Latin-1, but this byte cannot occur in UTF-8.
    const char* const bad_cell[] = {"W\xfc"};
    const char* const* const column_cells[] = {cell};
    const char* const* const bad_cells[] = {bad_cell};
    // The cases run in order on the one request live, and what an earlier case leaves in it stays.
    // A refused call must add nothing: korlix_observe has to find no observations although rows
    // and columns were offered before it, and the number of series is checked after the loop.
    struct {
        const char* what;
        std::function<int()> call;
        int status;
        const char* message;
    } cases[] = {
        {"a null request", [&] { return korlix_request_series(nullptr, "POTE:1"); }, KORLIX_BAD_REQUEST, "null or freed"},
        {"a freed request", [&] { return korlix_read(source.c_str(), freed, KORLIX_WIDE, &out); }, KORLIX_BAD_REQUEST,
         "null or freed"},
        {"no address for the request", [&] { return korlix_request_new(nullptr); }, KORLIX_BAD_REQUEST, "null pointer"},
        {"a null series", [&] { return korlix_request_series(live, nullptr); }, KORLIX_BAD_REQUEST, "null pointer"},
        {"a series that does not parse", [&] { return korlix_request_series(live, "POTE7"); }, KORLIX_BAD_REQUEST,
         "series \"POTE7\" has no ':' between its data type and its numbers"},
        {"a range that ends below its start", [&] { return korlix_request_series(live, "POTE:9..1"); }, KORLIX_BAD_REQUEST,
         "ends below its start"},
        {"numbers without their array", [&] { return korlix_request_numbers(live, "POTE", nullptr, 3); },
         KORLIX_BAD_REQUEST, "null pointer"},
        {"a type with a colon", [&] { return korlix_request_numbers(live, "PO:TE", numbers, 2); }, KORLIX_BAD_REQUEST,
         "cannot hold a colon"},
        {"text that is no UTF-8", [&] { return korlix_request_series(live, "W\xfc=POTE:1"); }, KORLIX_BAD_REQUEST,
         "is not UTF-8"},
        {"rows of a newer, larger korlix_observation",
         [&] { return korlix_request_observations_sized(live, &no_time, 1, sizeof(korlix_observation) + 8); },
         KORLIX_BAD_REQUEST, "korlix_observation of"},
        {"rows smaller than the first korlix_observation",
         [&] { return korlix_request_observations_sized(live, &no_time, 1, sizeof(korlix_observation) - 8); },
         KORLIX_BAD_REQUEST, "korlix_observation of"},
        {"columns without their heads",
         [&] { return korlix_request_observation_columns(live, "frame", nullptr, column_cells, 1, 1); },
         KORLIX_BAD_REQUEST, "null pointer"},
        {"a cell that is no UTF-8",
         [&] { return korlix_request_observation_columns(live, "frame", heads, bad_cells, 1, 1); },
         KORLIX_BAD_REQUEST, "column 0, row 0"},
        {"a series file with a bad line", [&] { return korlix_request_series_file(live, bad_series.c_str()); },
         KORLIX_BAD_REQUEST, "line 2"},
        {"a series file that is not there", [&] { return korlix_request_series_file(live, missing.c_str()); },
         KORLIX_FILE_FAILED, "cannot read the series file"},
        {"an unknown option", [&] { return korlix_request_option(live, "--frm", "1"); }, KORLIX_BAD_REQUEST,
         "unknown option --frm"},
        {"an option of files", [&] { return korlix_request_option(live, "--each", "x"); }, KORLIX_BAD_REQUEST,
         "--each is not an option of the library"},
        {"a value that is none", [&] { return korlix_request_option(live, "--labels", "long"); }, KORLIX_BAD_REQUEST,
         "--labels takes short or full"},
        {"a flag with a value", [&] { return korlix_request_option(live, "--strict", "yes"); }, KORLIX_BAD_REQUEST,
         "takes no value"},
        // Each value is checked when it is given, not first at the call.
        {"a unit that is none", [&] { return korlix_request_option(live, "--unit", "hours"); }, KORLIX_BAD_REQUEST,
         "--unit takes s, min, h or d"},
        {"a window bound that is no time", [&] { return korlix_request_option(live, "--from", "nan"); },
         KORLIX_BAD_REQUEST, "--from takes a model time or a date"},
        {"a start on a day that never was", [&] { return korlix_request_option(live, "--start", "2026-02-30"); },
         KORLIX_BAD_REQUEST, "--start takes a date"},
        {"a missing value that is no number", [&] { return korlix_request_option(live, "--missing", "abc"); },
         KORLIX_BAD_REQUEST, "--missing takes a number"},
        {"a negative extrapolation limit", [&] { return korlix_request_option(live, "--extrapolate", "-1"); },
         KORLIX_BAD_REQUEST, "--extrapolate takes a limit of zero or more"},
        {"a source that is not there", [&] {
             // This adds the one series that live keeps, and the cases that follow find it in the
             // request.
             korlix_request_series(live, "POTE:1");
             return korlix_read(missing.c_str(), live, KORLIX_WIDE, &out);
         },
         KORLIX_FILE_FAILED, "cannot open the transient file"},
        {"a source path that is null", [&] { return korlix_read(nullptr, live, KORLIX_WIDE, &out); }, KORLIX_BAD_REQUEST,
         "null pointer"},
        {"no address for the table", [&] { return korlix_read(source.c_str(), live, KORLIX_WIDE, nullptr); },
         KORLIX_BAD_REQUEST, "null pointer"},
        {"a form that is none", [&] { return korlix_read(source.c_str(), live, 7, &out); }, KORLIX_BAD_REQUEST,
         "neither wide nor long"},
        {"observations without a request's observations", [&] { return korlix_observe(source.c_str(), live, &found); },
         KORLIX_BAD_REQUEST, "no observations"},
        {"an observation without a series", [&] { return korlix_request_observations(live, &no_series, 1); },
         KORLIX_BAD_REQUEST, "observation 0: its series is missing"},
        {"an observation without a time", [&] { return korlix_request_observations(live, &no_time, 1); },
         KORLIX_BAD_REQUEST, "observation 0: its time is no finite number"},
        {"an observation file that is not there", [&] {
             // Only the status of korlix_observe is returned and checked. The case comes after the
             // one that expects no observations, because live names an observation file from here
             // on.
             korlix_request_observation_file(live, missing.c_str());
             return korlix_observe(source.c_str(), live, &found);
         },
         KORLIX_FILE_FAILED, "cannot read the observation file"},
        {"an option of observations for a table", [&] {
             // A request of its own, so that the option does not stay in live.
             korlix_request* only = nullptr;
             korlix_request_new(&only);
             korlix_request_series(only, "POTE:1");
             korlix_request_option(only, "--extrapolate", "1");
             const int status = korlix_read(source.c_str(), only, KORLIX_WIDE, &out);
             // The loop reads the message after this call, so freeing a request must leave the
             // last error as it is.
             korlix_request_free(&only);
             return status;
         },
         KORLIX_BAD_REQUEST, "--extrapolate is not an option of this call"},
    };
    for (const auto& one : cases) {
        // Reset for each case, so that a table found afterwards can only come from this call.
        out = nullptr;
        EXPECT_EQ(one.call(), one.status) << one.what;
        EXPECT_NE(std::string(korlix_last_error()).find(one.message), std::string::npos)
            << one.what << ": " << korlix_last_error();
        // Each file failure here is a file that is not there.
        EXPECT_EQ(korlix_last_errno(), one.status == KORLIX_FILE_FAILED ? ENOENT : 0) << one.what;
        EXPECT_EQ(out, nullptr) << one.what;
    }
    EXPECT_EQ(korlix_request_series_count(live), 1u);  // POTE:1, the one series taken above
    EXPECT_EQ(korlix_request_series_count(nullptr), 0u);
    // An option twice, whichever call it is given to.
    korlix_request* twice = nullptr;
    ASSERT_EQ(korlix_request_new(&twice), KORLIX_OK);
    EXPECT_EQ(korlix_request_option(twice, "--from", "1"), KORLIX_OK);
    // The value 2 would be a valid bound by itself. It is refused because the request already
    // holds one for this option.
    EXPECT_EQ(korlix_request_option(twice, "--from", "2"), KORLIX_BAD_REQUEST);
    EXPECT_STREQ(korlix_last_error(), "option --from is given twice");
    // A success clears the message; results of null are empty.
    EXPECT_EQ(korlix_request_option(twice, "--to", "3"), KORLIX_OK);
    EXPECT_STREQ(korlix_last_error(), "");
    EXPECT_EQ(korlix_table_steps(nullptr), 0u);
    EXPECT_EQ(korlix_table_values(nullptr), nullptr);
    EXPECT_EQ(korlix_table_series_name(nullptr, 0), nullptr);
    EXPECT_EQ(korlix_observations_text(nullptr, KORLIX_NAME, 0), nullptr);
    EXPECT_EQ(korlix_summary_report(nullptr, KORLIX_REPORT_JSON), nullptr);
    // The index equals the number of columns and so is one past the last, which gives null and not
    // a name.
    EXPECT_EQ(korlix_fit_column(KORLIX_FIT_COLUMNS), nullptr);
    korlix_table_free(nullptr);
    korlix_request_free(&twice);
    korlix_request_free(&live);
    EXPECT_STREQ(korlix_version(), KORLIX_VERSION);
    EXPECT_EQ(korlix_version_number(), KORLIX_VERSION_NUMBER);
    // The version's text has to agree with its three numbers in the header, while the two checks
    // above compare the library with the header this test was compiled against.
    EXPECT_EQ(std::to_string(KORLIX_VERSION_MAJOR) + "." + std::to_string(KORLIX_VERSION_MINOR) + "." +
                  std::to_string(KORLIX_VERSION_PATCH),
              KORLIX_VERSION);
}

// ---- progress, and threads ------------------------------------------------------

// A transient file of about `megabytes` MB, of blocks of 2,000 POTE nodes.
std::string large_file(std::size_t megabytes) {
    std::string text = "h\nh\nh\nh\nh\nh\nNUM     6\n";
    // The block is the same in each step, so it is built once and only the time in front of it
    // changes.
    std::string block = "POTE\n";
    for (int node = 1; node <= 2000; node += 5) {
        char line[96];
        // Each node takes 6 characters and each value 10, five pairs to a line: 5 * 16 + 1 = 81
        // characters, which fit into 96 with the terminator.
        std::snprintf(line, sizeof line, "%6d%10.4f%6d%10.4f%6d%10.4f%6d%10.4f%6d%10.4f\n", node, node * 0.25, node + 1,
                      node * 0.5, node + 2, 1.0, node + 3, 2.0, node + 4, -3.5);
        block += line;
    }
    // Whole steps are added until the size is reached, so the text ends a little above it. A step
    // has about 32,400 bytes, and 80 MB take about 2,470 steps.
    for (int step = 0; text.size() < megabytes * 1'000'000; ++step) text += "ZEIT\n" + std::to_string(step) + "\n" + block;
    return text;
}

// What the callback has been told, and how many calls it lets pass before it stops the reading; -1
// lets it run to the end.
struct progress_seen {
    std::vector<std::uint64_t> bytes;
    std::uint64_t size = 0;
    int stop_after = -1;
};

// The context is the pointer given to korlix_request_progress and comes back untyped, so it has to
// lead to a progress_seen that still exists.
int note_progress(void* context, std::uint64_t bytes, std::uint64_t size) {
    auto& seen = *static_cast<progress_seen*>(context);
    seen.bytes.push_back(bytes);
    seen.size = size;
    // The call is recorded before this test, so with stop_after = 2 the third call returns 1, and
    // with 0 the first one does.
    return seen.stop_after >= 0 && static_cast<int>(seen.bytes.size()) > seen.stop_after ? 1 : 0;
}

TEST(Library, ProgressIsReportedAndStopsTheReading) {
    scratch_folder folder;
    // 80 MB is more than four times 16 MiB, so at least four reports come on the way and one at
    // the end, the five asked for below.
    const std::string text = large_file(80);
    write_file(folder / "large.trn", text);
    const std::string source = utf8(folder / "large.trn");
    for (const int stop_after : {-1, 0, 2}) {
        progress_seen seen;
        seen.stop_after = stop_after;
        request asked;
        asked.series("POTE:7,1999");
        // The request holds the address of seen and not a copy, so seen has to exist for as long
        // as the request is read with.
        ASSERT_EQ(korlix_request_progress(asked.handle, note_progress, &seen), KORLIX_OK);
        table read;
        const int status = korlix_read(source.c_str(), asked.handle, KORLIX_WIDE, &read.handle);
        if (stop_after < 0) {
            ASSERT_EQ(status, KORLIX_OK) << korlix_last_error();
            EXPECT_GE(seen.bytes.size(), 5u);                 // at least every 16 MiB
            EXPECT_EQ(seen.bytes.back(), text.size());        // and at the end
            EXPECT_EQ(seen.size, text.size());
            EXPECT_TRUE(std::is_sorted(seen.bytes.begin(), seen.bytes.end()));
        } else {
            // A stop by the caller has a status of its own, gives no table and is not followed by
            // a further call: with stop_after = 2 exactly three are recorded.
            EXPECT_EQ(status, KORLIX_STOPPED);
            EXPECT_EQ(read.handle, nullptr);
            EXPECT_STREQ(korlix_last_error(), "stopped by the progress callback");
            EXPECT_EQ(seen.bytes.size(), static_cast<std::size_t>(stop_after + 1));
        }
        // Summaries and observations stop alike.
        seen = progress_seen{};
        // seen was assigned to in place, so the address in the request still leads to it.
        seen.stop_after = 0;
        korlix_summary* summary = nullptr;
        EXPECT_EQ(korlix_summarize(source.c_str(), asked.handle, &summary), KORLIX_STOPPED);
        EXPECT_EQ(summary, nullptr);
    }
}

// The library has to turn this into a status, as a caller written in C could not catch it.
int throw_progress(void*, std::uint64_t, std::uint64_t) { throw std::runtime_error("the caller's own"); }
int stop_at_once(void*, std::uint64_t, std::uint64_t) { return 1; }

// A callback that throws, or stops at the one call a small file gets (its
// end): the reading stops, and no exception leaves the library.
TEST(Library, EveryStopOfTheProgressCallbackStops) {
    scratch_folder folder;
    // 1 MB is far below the 16 MiB between reports, so the one call at the end of the file is what
    // gets tested.
    write_file(folder / "small.trn", large_file(1));
    const std::string source = utf8(folder / "small.trn");
    for (const korlix_progress progress : {throw_progress, stop_at_once}) {
        request asked;
        asked.series("POTE:7");
        ASSERT_EQ(korlix_request_progress(asked.handle, progress, nullptr), KORLIX_OK);
        table read;
        EXPECT_EQ(korlix_read(source.c_str(), asked.handle, KORLIX_WIDE, &read.handle), KORLIX_STOPPED);
        EXPECT_EQ(read.handle, nullptr);
        korlix_summary* summary = nullptr;
        EXPECT_EQ(korlix_summarize(source.c_str(), asked.handle, &summary), KORLIX_STOPPED);
        table extracted;
        // Extraction takes its type and number as arguments and the callback from the request, and
        // it has to stop like the two calls above.
        EXPECT_EQ(korlix_extract(source.c_str(), "POTE", 7, asked.handle, &extracted.handle), KORLIX_STOPPED);
    }
}

TEST(Library, TwoThreadsReadTwoFilesAsOneDoes) {
    scratch_folder folder;
    std::string expected[2];
    for (int f = 0; f < 2; ++f) {
        // Different seeds for the two files, so that results mixed up between the threads would
        // show.
        simulation_writer writer(100 + static_cast<std::uint64_t>(f));
        const simulation_file file = writer.write(40, 300, 9);
        write_file(folder / ("run" + std::to_string(f) + ".trn"), file.text);
    }
    const auto read_one = [&](int f) {
        // Request and table are local to the call, so the threads share no handle. What they could
        // still share is state inside the library.
        request asked;
        asked.series("POTE:1..400");
        table read;
        const std::string source = utf8(folder / ("run" + std::to_string(f) + ".trn"));
        // The message is fetched on the thread that made the call. Returned as text, a failure in
        // a thread shows up as a difference from the expected table, with its reason.
        if (korlix_read(source.c_str(), asked.handle, KORLIX_WIDE, &read.handle) != KORLIX_OK) {
            return std::string("failed: ") + korlix_last_error();
        }
        return wide_csv(read.handle);
    };
    // Each file is read once before a thread starts, and these results are the measure for the
    // rest.
    for (int f = 0; f < 2; ++f) expected[f] = read_one(f);
    // Each thread writes to its own row of the array, so no lock is needed, and the main thread
    // compares after the joins.
    std::string got[2][20];
    std::thread threads[2];
    for (int f = 0; f < 2; ++f) {
        threads[f] = std::thread([&, f] {
            // Twenty readings give the two threads time to overlap, which a single short one might
            // not.
            for (int round = 0; round < 20; ++round) got[f][round] = read_one(f);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int f = 0; f < 2; ++f) {
        for (int round = 0; round < 20; ++round) ASSERT_EQ(got[f][round], expected[f]) << f << " " << round;
    }
}

}  // namespace
}  // namespace korlix::testing
