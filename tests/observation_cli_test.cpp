// korlix-table --observations as a calibration run calls it: values at
// observation times held to a plain reference built on korlix's own records,
// the instruction file read back as a calibration program reads it, the
// site sample form, time windows on every output, and bad input.
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/observation_runs.hpp"
#include "support/reference_interpolation.hpp"
#include "support/cli.hpp"

namespace korlix {
namespace {

using testing::axis_value;
using testing::generated_run;
using testing::lines_of;
using testing::reference_sample;
using testing::reference_time_of;
using testing::read_by_instructions;
using testing::seconds_of_date;
using testing::six_decimals;
using testing::split;
using testing::write_run;

TEST(Observations, AgreeWithAPlainReferenceOnKorlixsRecords) {
    std::mt19937_64 random(2024);
    scratch_folder folder;
    const fs::path source = folder / "run.trn";
    const fs::path observed = folder / "obs.csv";
    for (int round = 0; round < 90; ++round) {
        const generated_run run = write_run(random);
        write_file(source, run.transient);
        const bool extrapolating = random() % 2 == 0;
        const double limit = static_cast<double>(random() % 3);

        // A time of the run's kind, given in days from the first step.
        const auto time_text = [&](double days) { return testing::run_time(run, days); };
        // Observations before, on, between and after the records.
        std::string obs = "time,series,observed\n";
        std::vector<std::pair<int, double>> wanted;  // node, time on the axis
        for (int i = 0, n = 1 + static_cast<int>(random() % 10); i < n; ++i) {
            const int node = 1 + static_cast<int>(random() % 5);
            const std::string time = time_text(static_cast<double>(random() % 80) / 4.0 - 3.0);
            obs += time + ",POTE:" + std::to_string(node) + "," + std::to_string(random() % 100) + "\n";
            wanted.emplace_back(node, reference_time_of(time)->value);
        }
        write_file(observed, obs);
        std::vector<std::string> arguments = {utf8(source), "--observations", utf8(observed), "--allow-missing"};
        if (run.start) arguments.insert(arguments.end(), {"--start", "2026-05-01", "--unit", "d"});
        if (extrapolating) arguments.insert(arguments.end(), {"--extrapolate", six_decimals(limit)});
        // A window now and then, which a restart may reach into from outside.
        std::optional<double> from;
        std::optional<double> to;
        const std::uint64_t window = random() % 4;
        const double from_days = static_cast<double>(random() % 40) / 4.0 - 1.0;
        const double to_days = from_days + static_cast<double>(random() % 40) / 4.0;
        if (window & 1) {
            arguments.insert(arguments.end(), {"--from", time_text(from_days)});
            from = reference_time_of(time_text(from_days))->value;
        }
        if (window & 2) {
            arguments.insert(arguments.end(), {"--to", time_text(to_days)});
            to = reference_time_of(time_text(to_days))->value;
        }
        const program_run table = run_korlix_table(arguments);
        ASSERT_EQ(table.exit_status, 0) << table.errors;
        const std::vector<std::string> lines = lines_of(table.output);
        ASSERT_EQ(lines.size(), wanted.size() + 1);

        // The reference: each series' records as korlix writes them alone.
        const auto reference = testing::korlix_records(run, source, folder / "k.csv");
        ASSERT_TRUE(reference.has_value());
        std::map<int, std::vector<reference_sample>> records = *reference;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const std::vector<std::string> fields = split(lines[i + 1], ',');
            std::optional<double> scaled_limit;
            if (extrapolating) scaled_limit = limit * (run.dates ? 86'400.0 : 1.0);
            const std::optional<double> expected =
                testing::reference_value_at(records[wanted[i].first], wanted[i].second, scaled_limit, from, to);
            EXPECT_EQ(fields[3], expected ? six_decimals(*expected) : "") << "round " << round << ": " << lines[i + 1];
        }
    }
}

// The same observations give the same table however their file comes: from
// a file or standard input, with a byte order mark, as UTF-16, with its CR
// LF line ends, or padded with so many blank lines that the observations no
// longer fit in the room kept after the file's text.
TEST(Observations, OneTableHoweverTheFileComes) {
    scratch_folder folder;
    const fs::path obs = folder / "obs.csv";
    const std::string rows = "series,time,observed,name\nW7,0.75,96.0,h7_a\nPOTE:3,2.5,98,\nW7,1.0,95.6,\n";
    const std::vector<std::string> arguments = {example, "W7=POTE:7", "--start", "2026-12-01 08:00", "--observations"};
    const auto table_of = [&](const std::string& bytes, bool standard_input) {
        if (!standard_input) write_file(obs, bytes);
        std::vector<std::string> all = arguments;
        all.push_back(standard_input ? "-" : utf8(obs));
        const program_run run = run_korlix_table(all, standard_input ? std::string_view(bytes) : std::string_view());
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        return run.output;
    };
    std::string utf16 = "\xFF\xFE";
    for (const char c : rows) utf16 += {c, '\0'};
    std::string crlf;
    for (const char c : rows) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string expected = table_of(rows, false);
    EXPECT_NE(expected.find("h7_a,W7,0.75,95.884100,96.0,0.115900"), std::string::npos) << expected;
    for (const auto& [name, bytes, standard_input] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"standard input", rows, true},
             {"byte order mark", "\xEF\xBB\xBF" + rows, false},
             {"UTF-16", utf16, false},
             {"CR LF", crlf, false},
             {"blank lines", rows + std::string(100'000, '\n'), false},
             {"blank lines, standard input", std::string(50'000, '\n') + rows, true},
         }) {
        EXPECT_EQ(table_of(bytes, standard_input), expected) << name;
    }
}

struct Observing : ::testing::Test {
    scratch_folder folder;
    fs::path obs = folder / "obs.csv";
    fs::path out = folder / "model.csv";
    fs::path ins = folder / "model.ins";
};

// The round a calibration run makes: the table and its instruction file,
// which reads every simulated value back; an empty field makes the read
// fail instead of taking the observed value.
TEST_F(Observing, TheInstructionFileReadsEverySimulatedValue) {
    write_file(obs, "name,series,time,observed\n"
                    "h7_a,W7,0.75,96.0\n"
                    ",W7,1.0,95.6\n"
                    ",POTE:3,2.5,98\n"
                    ",W7,2.5,94.5\n");
    // The example's first step is dated: --start puts it at model time 0.
    const program_run run = run_korlix_table({example, "W7=POTE:7", "--observations", utf8(obs), "-o", utf8(out),
                                              "--instructions", utf8(ins), "--start", "2026-12-01 08:00"});
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(read_file(out), text_lines("name,series,time,simulated,observed,residual\n"
                                         "h7_a,W7,0.75,95.884100,96.0,0.115900\n"
                                         "w7_1,W7,1.0,95.678800,95.6,-0.078800\n"
                                         "pote_3_1,POTE:3,2.5,98.059000,98,-0.059000\n"
                                         "w7_2,W7,2.5,94.446900,94.5,0.053100\n"));
    const std::map<std::string, double> values = read_by_instructions(read_file(ins), read_file(out));
    EXPECT_EQ(values, (std::map<std::string, double>{
                          {"h7_a", 95.8841}, {"w7_1", 95.6788}, {"pote_3_1", 98.059}, {"w7_2", 94.4469}}));

    // The same instructions on a table whose simulated field is empty, or
    // whose lines are shifted: the read fails, it never takes another field.
    std::string table = read_file(out);
    const std::string empty_field = std::string(table).replace(table.find("95.678800"), 9, "");
    EXPECT_THROW(read_by_instructions(read_file(ins), empty_field), std::runtime_error);
    std::vector<std::string> lines = lines_of(table);
    std::swap(lines[1], lines[2]);
    std::string shifted;
    for (const std::string& line : lines) shifted += line + "\n";
    EXPECT_THROW(read_by_instructions(read_file(ins), shifted), std::runtime_error);
}

TEST_F(Observing, ObservationsWithoutAValueWhileInstructionsAreWritten) {
    write_file(obs, "series,time,observed,name\nW7,0.75,96.0,early\nW7,9,95.6,late\nW7,-4,95.6,before\n");
    const std::vector<std::string> base = {example, "W7=POTE:7", "--observations", utf8(obs), "-o", utf8(out),
                                           "--instructions", utf8(ins), "--start", "2026-12-01 08:00"};
    const program_run run = run_korlix_table(base);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.errors.find("2 observations have no simulated value"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("late, before"), std::string::npos) << run.errors;
    EXPECT_TRUE(fs::exists(ins));
    EXPECT_EQ(lines_of(read_file(out))[2], "late,W7,9,,95.6,");

    std::vector<std::string> missing = base;
    missing.insert(missing.end(), {"--missing", "-999"});
    const program_run filled = run_korlix_table(missing);
    EXPECT_EQ(filled.exit_status, 0) << filled.errors;
    EXPECT_EQ(lines_of(read_file(out))[2], "late,W7,9,-999,95.6,");
    EXPECT_EQ(read_by_instructions(read_file(ins), read_file(out)).at("late"), -999);

    // Within --extrapolate of the first record (model time 0): its value;
    // the last record lies further away.
    std::vector<std::string> near = base;
    near.insert(near.end(), {"--extrapolate", "5"});
    const program_run extrapolated = run_korlix_table(near);
    EXPECT_EQ(extrapolated.exit_status, 1);
    EXPECT_EQ(lines_of(read_file(out))[2], "late,W7,9,,95.6,");
    EXPECT_EQ(lines_of(read_file(out))[3], "before,W7,-4,96.500000,95.6,-0.900000");
    EXPECT_NE(extrapolated.errors.find("1 observation has no simulated value, which the instruction file needs (--missing VALUE writes one in its place)"), std::string::npos) << extrapolated.errors;
}

// An observation without a simulated value fails every observation run
// unless the run is told what to put in its place; and an instruction file
// made by an earlier run never reads another cell's number from a table
// whose simulated cell is empty, with or without the reference columns.
TEST_F(Observing, AnObservationWithoutAValueFailsEveryRun) {
    const std::string round_rows = "name,series,time,observed,reference_time,reference_series\n"
                                   "h7_a,W7,0.75,96.0,,\n"
                                   "dd7,W7,2.5,-2.0,2026-12-01 08:00,\n"
                                   "dh7_12,W7,1.0,1.0,,W12\n";
    const std::string plain_rows = "name,series,time,observed\nh7_a,W7,0.75,96.0\nh12,W12,2.5,92.8\n";
    for (const std::string& rows : {round_rows, plain_rows}) {
        const std::vector<std::string> base = {example, "W7=POTE:7", "W12=POTE:12", "--observations", utf8(obs),
                                               "--start", "2026-12-01 08:00", "-o", utf8(out)};
        write_file(obs, rows);
        std::vector<std::string> with_instructions = base;
        with_instructions.insert(with_instructions.end(), {"--instructions", utf8(ins)});
        ASSERT_EQ(run_korlix_table(with_instructions).exit_status, 0);
        const std::string instructions = read_file(ins);

        // The first observation moved past the last record (model time 2.5).
        std::string late = rows;
        late.replace(late.find("0.75"), 4, "9.5");
        write_file(obs, late);
        struct Case {
            std::vector<std::string> options;
            int exit_status;
            std::string says;
            std::string simulated;  // the moved observation's cell
        };
        const Case cases[] = {
            {{}, 1, "1 observation has no simulated value (outside the records, or beyond --extrapolate): h7_a; "
                    "--missing VALUE writes a value in its place, --allow-missing leaves it empty", ""},
            {{"--fit", utf8(folder / "fit.csv")}, 1, "h7_a; --missing VALUE", ""},
            {{"--allow-missing"}, 0, "1 observation has no simulated value (outside the records, or beyond "
                                     "--extrapolate): h7_a; its cell is left empty", ""},
            {{"--missing", "-999"}, 0, "", "-999"},
            {{"--extrapolate", "7"}, 0, "", "94.446900"},
        };
        for (const Case& c : cases) {
            std::vector<std::string> arguments = base;
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            const program_run run = run_korlix_table(arguments);
            EXPECT_EQ(run.exit_status, c.exit_status) << ::testing::PrintToString(c.options) << run.errors;
            if (!c.says.empty()) {
                EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
            }
            const std::string table = read_file(out);
            EXPECT_EQ(split(lines_of(table).at(1), ',').at(3), c.simulated) << ::testing::PrintToString(c.options);
            if (c.simulated.empty()) {
                // Read as the calibration program reads it: a failure, never
                // the observed value or another cell's.
                EXPECT_THROW(read_by_instructions(instructions, table), std::runtime_error) << table;
            } else {
                EXPECT_EQ(read_by_instructions(instructions, table).at("h7_a"), std::stod(c.simulated));
            }
        }
    }
}

// Made names never take a given one, nor one another's: series whose names
// make the same beginning ("POTE:7" and "pote_7") count on past each other.
TEST_F(Observing, MadeNamesStayUnique) {
    write_file(obs, "series,time,name\nW7,1.0,\nW7,1.0,W7_1\nW7,2.5,\nPOTE:7,1.0,\npote_7,1.0,\n");
    const program_run run =
        run_korlix_table({example, "W7=POTE:7", "pote_7=POTE:7", "--observations", utf8(obs), "--start", "2026-12-01 08:00"});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    std::vector<std::string> names;
    for (const std::string& line : lines_of(run.output)) names.push_back(line.substr(0, line.find(',')));
    EXPECT_EQ(names, (std::vector<std::string>{"name", "w7_2", "W7_1", "w7_3", "pote_7_1", "pote_7_2"}));
}

// Dates on both sides, from a site sample file; model times placed on the
// calendar with --start.
TEST_F(Observing, SiteSampleFilesAndTheCalendar) {
    const fs::path smp = folder / "heads.smp";
    write_file(smp, "W7   01/12/2026   12:00:00   96.1\nW7 02/12/2026 00:00:00 95.0\n\n");
    const program_run run = run_korlix_table({example, "W7=POTE:7", "--observations", utf8(smp), "--start",
                                              "2026-12-01", "--unit", "d"});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    // 0.5 days is model time 0.5, 1 day is model time 1.0: the records' own values.
    EXPECT_EQ(run.output, text_lines("name,series,time,simulated,observed,residual\n"
                                     "w7_1,W7,01/12/2026 12:00:00,96.089400,96.1,0.010600\n"
                                     "w7_2,W7,02/12/2026 00:00:00,95.678800,95.0,-0.678800\n"));

    // Without --start, dates cannot meet model times: found after the scan,
    // nothing written.
    const program_run no_start = run_korlix_table({example, "W7=POTE:7", "--observations", utf8(smp)});
    EXPECT_EQ(no_start.exit_status, 2);
    EXPECT_NE(no_start.errors.find("--start"), std::string::npos) << no_start.errors;
    EXPECT_EQ(no_start.output, "");

    const program_run named = run_korlix_table({example, "W7=POTE:7", "--observations", utf8(smp),
                                                "--observations-format", "csv"});
    EXPECT_EQ(named.exit_status, 2);
    EXPECT_NE(named.errors.find("no series column"), std::string::npos) << named.errors;
}

// --from and --to on every output: the records inside the window.
TEST_F(Observing, TimeWindowsOnEveryOutput) {
    const std::vector<std::string> window = {"--from", "0.5", "--to", "1.0"};
    struct Case {
        std::vector<std::string> options;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "label,POTE:7\n0.500000,96.089400\n1.000000,95.678800\n"},
        {{"--format", "long"}, "label,series,type,no,value\n0.500000,POTE:7,POTE,7,96.089400\n1.000000,POTE:7,POTE,7,95.678800\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {example, "POTE:7"};
        arguments.insert(arguments.end(), window.begin(), window.end());
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const program_run run = run_korlix_table(arguments);
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(run.output, text_lines(c.expected));
        // The date label of the first step is no model time: dropped, and said.
        EXPECT_NE(run.errors.find("1 record dropped"), std::string::npos) << run.errors;
    }
    const program_run each = run_korlix_table({example, "POTE:7", "--from", "1", "--each", utf8(folder / "{no}.csv")});
    EXPECT_EQ(each.exit_status, 0) << each.errors;
    EXPECT_EQ(read_file(folder / "7.csv"), text_lines("1.000000,95.678800\n2.500000,94.446900\n"));

    // A date window with a start: the first step (a date) and model times
    // placed on the calendar.
    const program_run dated = run_korlix_table({example, "POTE:7", "--to", "2026-12-02 08:00", "--start", "2026-12-01 08:00"});
    EXPECT_EQ(dated.exit_status, 0) << dated.errors;
    EXPECT_EQ(dated.output, text_lines("label,POTE:7\n2026-12-01,96.500000\n0.500000,96.089400\n1.000000,95.678800\n"));

    // Observations only use records inside the window.
    write_file(obs, "series,time\nPOTE:7,2.0\n");
    const program_run observed =
        run_korlix_table({example, "--observations", utf8(obs), "--to", "1.0", "--start", "2026-12-01 08:00", "--allow-missing"});
    EXPECT_EQ(observed.exit_status, 0) << observed.errors;
    EXPECT_EQ(lines_of(observed.output)[1], "pote_7_1,POTE:7,2.0,,,");
}

// A restarted simulation: later records replace those at their time or after.
TEST_F(Observing, ARestartReplacesTheRecordsItRewrites) {
    const fs::path source = folder / "restart.trn";
    write_file(source, "h\nh\nh\nh\nh\nh\nNUM     6\n"
                       "ZEIT\n1.0\nPOTE\n     7      10.0\n"
                       "ZEIT\n2.0\nPOTE\n     7      20.0\n"
                       "ZEIT\n3.0\nPOTE\n     7      30.0\n"
                       "ZEIT\n2.0\nPOTE\n     7      40.0\n"
                       "ZEIT\n4.0\nPOTE\n     7      60.0\n");
    write_file(obs, "series,time\nPOTE:7,1.5\nPOTE:7,2.5\nPOTE:7,3\n");
    const program_run run = run_korlix_table({utf8(source), "--observations", utf8(obs)});
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.output, text_lines("name,series,time,simulated,observed,residual\n"
                                     "pote_7_1,POTE:7,1.5,25.000000,,\n"
                                     "pote_7_2,POTE:7,2.5,45.000000,,\n"
                                     "pote_7_3,POTE:7,3,50.000000,,\n"));
    EXPECT_NE(run.errors.find("POTE:7: the time goes back at the label \"2.000000\""), std::string::npos) << run.errors;
}

// A restart is judged on every record, and the window then keeps those
// inside it: records the restarted run overwrote never come back because
// the record that replaced them lies outside the window.
TEST_F(Observing, ARestartOutsideTheWindowStillReplacesTheRecordsInside) {
    const fs::path source = folder / "restart.trn";
    std::string transient = "h\nh\nh\nh\nh\nh\nNUM     6\n";
    for (const auto& [time, value] : std::vector<std::pair<const char*, const char*>>{
             {"0", "0.0"}, {"1", "10.0"}, {"2", "20.0"}, {"3", "30.0"}, {"1.5", "15.0"}, {"4", "40.0"}}) {
        transient += "ZEIT\n" + std::string(time) + "\nPOTE\n     7" + std::string(10 - std::strlen(value), ' ') + value + "\n";
    }
    write_file(source, transient);
    write_file(obs, "series,time\nPOTE:7,2.5\nPOTE:7,1.7\nPOTE:7,3.5\n");
    struct Case {
        std::vector<std::string> window;
        std::string values;  // the simulated values of the three observations
    };
    const Case cases[] = {
        {{}, "25.000000,17.000000,35.000000"},
        // Kept: 4 alone (1.5 erased 2 and 3).
        {{"--from", "1.6"}, ",,"},
        {{"--from", "1.6", "--extrapolate", "1.5"}, "40.000000,,40.000000"},
        // Kept: 0, 1 and 1.5 (the record at 4 lies after the window): none
        // at or after any of the three.
        {{"--to", "3.2"}, ",,"},
        {{"--from", "1", "--to", "3.2", "--extrapolate", "1"}, "15.000000,15.000000,"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {utf8(source), "--observations", utf8(obs), "--allow-missing"};
        arguments.insert(arguments.end(), c.window.begin(), c.window.end());
        const program_run run = run_korlix_table(arguments);
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        const std::vector<std::string> lines = lines_of(run.output);
        std::string values;
        for (std::size_t i = 1; i < lines.size(); ++i) values += (i > 1 ? "," : "") + split(lines[i], ',')[3];
        EXPECT_EQ(values, c.values) << ::testing::PrintToString(c.window);
        EXPECT_NE(run.errors.find("the time goes back at the label \"1.500000\""), std::string::npos) << run.errors;
    }
}

// An extrapolation limit is in --unit with --start, whatever the other
// observations are: a dated row does not turn it into days.
TEST_F(Observing, TheExtrapolationLimitNeverDependsOnTheOtherRows) {
    struct Case {
        std::string rows;
        std::vector<std::string> options;
        std::string first;  // the first line's simulated value
    };
    const Case cases[] = {
        {"POTE:7,3.5\n", {"--unit", "h", "--extrapolate", "0.05"}, ""},
        {"POTE:7,3.5\nPOTE:7,2026-12-05\n", {"--unit", "h", "--extrapolate", "0.05"}, ""},
        {"POTE:7,3.5\n", {"--unit", "h", "--extrapolate", "1"}, "94.446900"},
        {"POTE:7,3.5\nPOTE:7,2026-12-05\n", {"--unit", "h", "--extrapolate", "1"}, "94.446900"},
        // Without --unit, days: the last record (2.5 days) lies a day away.
        {"POTE:7,3.5\nPOTE:7,2026-12-05\n", {"--extrapolate", "0.99"}, ""},
        {"POTE:7,3.5\nPOTE:7,2026-12-05\n", {"--extrapolate", "1"}, "94.446900"},
    };
    for (const Case& c : cases) {
        write_file(obs, "series,time\n" + c.rows);
        std::vector<std::string> arguments = {example, "--observations", utf8(obs), "--start", "2026-12-01 08:00",
                                              "--allow-missing"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const program_run run = run_korlix_table(arguments);
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(split(lines_of(run.output).at(1), ',')[3], c.first) << c.rows << ::testing::PrintToString(c.options);
    }
}

// A series the window leaves without records is named, as one without any
// record is, and --strict fails the run with the output written.
TEST_F(Observing, ASeriesTheWindowLeavesEmptyIsNamed) {
    write_file(obs, "series,time\nPOTE:7,2.5\n");
    const std::string wells = utf8(folder / "wf" / "{no}.csv");
    struct Case {
        std::vector<std::string> mode;
        fs::path written;
    };
    const Case cases[] = {
        {{"POTE:7", "-o", utf8(out)}, out},
        {{"POTE:7", "--each", wells}, folder / "wf" / "7.csv"},
        {{"--observations", utf8(obs), "-o", utf8(out), "--allow-missing"}, out},
    };
    for (const Case& c : cases) {
        for (const bool strict : {false, true}) {
            std::vector<std::string> arguments = {example, "--from", "3", "--start", "2026-12-01 08:00"};
            arguments.insert(arguments.end(), c.mode.begin(), c.mode.end());
            if (strict) arguments.push_back("--strict");
            fs::remove(c.written);
            const program_run run = run_korlix_table(arguments);
            EXPECT_EQ(run.exit_status, strict ? 1 : 0) << run.errors;
            EXPECT_NE(run.errors.find("POTE:7: no record between 3 and the end"), std::string::npos) << run.errors;
            EXPECT_TRUE(fs::exists(c.written)) << c.mode[0];
        }
    }
    const program_run to = run_korlix_table({example, "POTE:7", "--to", "-1", "--start", "2026-12-01 08:00"});
    EXPECT_NE(to.errors.find("POTE:7: no record between the start and -1"), std::string::npos) << to.errors;
    // A series with records inside the window is not named.
    const program_run inside = run_korlix_table({example, "POTE:7", "KONZ:7", "--from", "1", "--strict"});
    EXPECT_EQ(inside.exit_status, 0) << inside.errors;
}

// No file the run reads is ever written: the observation file and the
// series file named as an output, by their own name or another, are refused
// before anything is created or emptied.
TEST_F(Observing, NoInputIsEverAnOutput) {
    const std::string measurements = "series,time,observed\nW7,0.75,96.0\n";
    const std::string wells = "W7=POTE:7\n";
    const fs::path series = folder / "W7.csv";
    write_file(obs, measurements);
    write_file(series, wells);
    std::error_code no_link;
    fs::create_hard_link(obs, folder / "linked.csv", no_link);
    const std::string o = utf8(obs);
    const std::string s = utf8(series);
    const std::vector<std::string> observing = {example, "--start", "2026-12-01 08:00", "--observations", o};
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
        bool needs_link = false;
    };
    const auto with = [](std::vector<std::string> a, std::initializer_list<std::string> more) {
        a.insert(a.end(), more);
        return a;
    };
    const Case cases[] = {
        {with(observing, {"W7=POTE:7", "--instructions", o, "-o", utf8(out)}), "<" + o + "> is the observation file itself"},
        {with(observing, {"W7=POTE:7", "-o", o}), "<" + o + "> is the observation file itself"},
        {with(observing, {"W7=POTE:7", "-o", utf8(folder.path) + "/./obs.csv"}), "is the observation file <" + o + ">"},
        {with(observing, {"--series-file", s, "-o", utf8(out), "--instructions", s}), "is the series file itself"},
        {{example, "--series-file", s, "-o", s}, "<" + s + "> is the series file itself"},
        // The pattern's slash against the folder's own separator: on
        // Windows another spelling of the same file.
        {{example, "--series-file", s, "--each", utf8(folder.path) + "/{name}.csv"}, "; no file was written"},
        {{example, "--series-file", s, "--format", "long", "-o", s}, "is the series file itself"},
        {with(observing, {"W7=POTE:7", "-o", utf8(folder / "linked.csv")}), "(another name of it)", true},
        {with(observing, {"W7=POTE:7", "-o", utf8(out), "--instructions", utf8(folder / "linked.csv")}),
         "(another name of it)", true},
    };
    for (const Case& c : cases) {
        if (c.needs_link && no_link) continue;
        const program_run run = run_korlix_table(c.arguments);
        EXPECT_EQ(run.exit_status, 1) << c.says << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(read_file(obs), measurements) << c.says;
        EXPECT_EQ(read_file(series), wells) << c.says;
        EXPECT_FALSE(fs::exists(out)) << c.says;
    }
    // -o and --instructions: one file by a link is refused as by one name.
    write_file(out, "keep\n");
    fs::create_hard_link(out, folder / "also.ins", no_link);
    if (!no_link) {
        const program_run run = run_korlix_table(with(observing, {"W7=POTE:7", "-o", utf8(out), "--instructions", utf8(folder / "also.ins")}));
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_NE(run.errors.find("-o and --instructions name one file"), std::string::npos) << run.errors;
        EXPECT_EQ(read_file(out), "keep\n");
    }
}

// Bad input: a message naming the file, the line and what is wrong; nothing
// created or emptied.
TEST_F(Observing, BadInputTouchesNoFile) {
    write_file(out, "keep\n");
    const std::string bad = utf8(folder / "bad.csv");
    struct Case {
        std::string observations;  // written to bad.csv
        std::vector<std::string> options;
        int exit_status;
        std::string says;
    };
    const Case cases[] = {
        {"time,observed\n1.0,2\n", {}, 2, "names no series column"},
        {"series,observed\nW7,2\n", {}, 2, "names no time column"},
        {"series,time,observed\nW7\n", {}, 2, "line 2: too few fields"},
        {"series,time\nW7,soon\n", {}, 2, "line 2: the time \"soon\" is neither"},
        {"series,time,observed\nW7,1.0,high\n", {}, 2, "line 2: the observed value \"high\" is not a number"},
        {"series,time\nW9,1.0\n", {}, 2, "line 2: the series \"W9\" is neither defined"},
        {"series,time,name\nW7,1.0,a\nW7,2.0,A\n", {}, 2, "line 3: the name \"A\" is given before, on line 2"},
        {"series,time,name\nW7,1.0,dum\n", {}, 2, "is reserved"},
        {"series,time,name\nW7,1.0,\"a b\"\n", {}, 2, "holds a blank"},
        {"series,time\n\"W7,1.0\n", {}, 2, "a quote is not closed"},
        // Every line has the header's fields: one less or one more shifts a
        // column, and a decimal comma is one more.
        {"series,time,observed\nW7,0.75\n", {}, 2, "line 2: too few fields (2, the header has 3)"},
        {"series,time\nW7,0,75\n", {}, 2, "line 2: too many fields (3, the header has 2); a decimal comma?"},
        {"series,time\nW7,0.75,x\n", {}, 2, "line 2: too many fields (3, the header has 2)"},
        {"series,series,time\nW7,W3,0.5\n", {}, 2, "line 1: the header names the column series twice (fields 1 and 2)"},
        {"Time,series,TIME\nW7,0.5,1\n", {}, 2, "the header names the column time twice"},
        {"series,time,observed\nW7,1.0,1e400\n", {}, 2, "the observed value \"1e400\" is not a number a double holds"},
        {"series,time\nW7,-1e400\n", {}, 2, "the time \"-1e400\" is neither"},
        {"series,time\nW7,1.0\nW7,2026-12-01\n", {}, 2, "--start"},
        {"series,time\nW7,1.0\n", {"--start", "yesterday"}, 2, "--start takes a date"},
        {"series,time\nW7,1.0\n", {"--start", "2026-12-01 08:00", "--unit", "weeks"}, 2, "--unit takes s, min, h or d"},
        {"series,time\nW7,1.0\n", {"--unit", "h"}, 2, "--unit goes with --start"},
        {"series,time\nW7,1.0\n", {"--extrapolate", "-1"}, 2, "--extrapolate takes a limit"},
        {"series,time\nW7,1.0\n", {"--from", "3", "--to", "1"}, 2, "lies after --to"},
        {"series,time\nW7,1.0\n", {"--from", "2026-12-01", "--to", "1"}, 2, "--start"},
        {"series,time\nW7,1.0\n", {"--from", "later"}, 2, "--from takes a model time or a date"},
        {"series,time\nW7,1.0\n", {"--missing", "0", "--allow-missing"}, 2, "--missing fills what --allow-missing leaves empty"},
        {"series,time\nW7,1.0\n", {"--allow-missing", "--instructions", "x.ins"}, 2, "--allow-missing takes no --instructions"},
        {"series,time\nW7,1.0\n", {"--each", "{no}.csv"}, 2, "it takes no --each"},
        {"series,time\nW7,1.0\n", {"--format", "long"}, 2, "--format xlsx only"},
        {"series,time\nW7,1.0\n", {"--observations-format", "xml"}, 2, "--observations-format takes csv or smp"},
        {"series,time\nW7,1.0\n", {"--instructions", example}, 1, "is the transient file itself"},
        {"series,time\nW7,1.0\n", {"-o", example}, 1, "is the transient file itself"},
    };
    for (const Case& c : cases) {
        write_file(folder / "bad.csv", c.observations);
        std::vector<std::string> arguments = {example, "W7=POTE:7", "--observations", bad};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        if (std::find(c.options.begin(), c.options.end(), "-o") == c.options.end()) {
            arguments.insert(arguments.end(), {"-o", utf8(out)});
        }
        const program_run run = run_korlix_table(arguments);
        EXPECT_EQ(run.exit_status, c.exit_status) << c.says << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(read_file(out), "keep\n") << c.says;
        EXPECT_FALSE(fs::exists(folder / "1.csv")) << c.says;
    }
    const program_run missing = run_korlix_table({example, "--observations", utf8(folder / "none.csv"), "-o", utf8(out)});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_NE(missing.errors.find("cannot read the observation file"), std::string::npos) << missing.errors;
    EXPECT_EQ(read_file(out), "keep\n");
    EXPECT_EQ(read_file(example).size(), 1816u);
}

}  // namespace
}  // namespace korlix
