// korlix-table's values exact: dated steps at their time of day on every
// axis that reads them, every digit on request (and a word where six
// decimals hide a value).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli.hpp"
#include "support/observation_runs.hpp"

namespace korlix {
namespace {

using testing::lines_of;

// Three dated steps half a day apart, two of them on one day; node 1's
// heads 10, 20, 30; KONZ holds small concentrations.
const std::string twice_a_day =
    "run\n2\n3\n4\n5\n6\nNUM     6\n"
    "DATUM\n2026-12-01 08:00:00\nPOTE\n     1   10.0000\nKONZ\n     1   1.2E-07\n"
    "DATUM\n2026-12-01 20:00:00\nPOTE\n     1   20.0000\nKONZ\n     1    0.0000\n"
    "DATUM\n2026-12-02T08:00\nPOTE\n     1   30.0000\nKONZ\n     1  -3.5E-09\n";

struct ExactValues : ::testing::Test {
    scratch_folder folder;
    fs::path source = folder / "run.trn";
    fs::path obs = folder / "obs.csv";
    void SetUp() override { write_file(source, twice_a_day); }
};

// Observations between steps of one day, and windows, read the time of day.
TEST_F(ExactValues, DatedStepsAreAtTheirTimeOfDay) {
    const struct {
        std::string time;
        std::vector<std::string> options;
        std::string simulated;
    } cases[] = {
        {"2026-12-01 14:00", {}, "15.000000"},
        {"2026-12-02 02:00", {}, "25.000000"},
        {"2026-12-01 08:00", {}, "10.000000"},
        {"2026-12-01 07:00", {}, ""},
        {"2026-12-01 07:00", {"--extrapolate", "0.05"}, "10.000000"},  // 0.05 days: 72 minutes
        {"2026-12-01 06:00", {"--extrapolate", "0.05"}, ""},
        {"2026-12-02 09:00", {"--extrapolate", "1"}, "30.000000"},
        // Model times on the calendar from the start's time of day.
        {"0.25", {"--start", "2026-12-01 08:00"}, "15.000000"},
    };
    for (const auto& c : cases) {
        write_file(obs, "series,time\nPOTE:1," + c.time + "\n");
        std::vector<std::string> arguments = {utf8(source), "--observations", utf8(obs), "--allow-missing"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const program_run run = run_korlix_table(arguments);
        ASSERT_EQ(run.exit_status, 0) << c.time << ": " << run.errors;
        const std::string row = run.output.substr(run.output.find('\n') + 1);
        EXPECT_EQ(row.substr(0, row.find_first_of("\r\n")), "pote_1_1,POTE:1," + c.time + "," + c.simulated + ",,")
            << run.errors;
    }
    // Two steps of one day are two steps: the second is no restart.
    write_file(obs, "series,time\nPOTE:1,2026-12-01 20:00\n");
    const program_run run = run_korlix_table({utf8(source), "--observations", utf8(obs)});
    EXPECT_EQ(run.errors, "");

    // Windows, and the date line's whole date and time as the label.
    const program_run window =
        run_korlix_table({utf8(source), "POTE:1", "--from", "2026-12-01 12:00", "--to", "2026-12-02 08:00"});
    EXPECT_EQ(window.output, text_lines("label,POTE:1\n2026-12-01,20.000000\n2026-12-02,30.000000\n"));
    const program_run full = run_korlix_table({utf8(source), "POTE:1", "--labels", "full", "--format", "long"});
    EXPECT_EQ(full.output, text_lines("label,series,type,no,value\n2026-12-01 08:00:00,POTE:1,POTE,1,10.000000\n"
                                      "2026-12-01 20:00:00,POTE:1,POTE,1,20.000000\n"
                                      "2026-12-02T08:00,POTE:1,POTE,1,30.000000\n"));
    // korlix's files keep korlix's labels.
    const program_run each = run_korlix_table({utf8(source), "POTE:1", "--labels", "full", "--each", "x.csv"});
    EXPECT_EQ(each.exit_status, 2);
    const program_run listed = run_korlix_table({"--list=json", utf8(source)});
    EXPECT_NE(listed.output.find("2026-12-01 08:00:00"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("2026-12-02T08:00"), std::string::npos) << listed.output;
}

// A distance equal to the extrapolation limit is within it, on either axis.
TEST_F(ExactValues, TheExtrapolationLimitHoldsExactly) {
    write_file(source, "1\n2\n3\n4\n5\n6\nNUM     6\nDATUM\n2026-03-29 01:00\nPOTE\n     1   96.5000\n"
                       "ZEIT\n0.5\nPOTE\n     1   96.0000\n");
    const struct {
        std::string limit;
        std::string unit;
    } cases[] = {{"0.7", "d"}, {"2.3", "d"}, {"4.1", "d"}, {"33.3", "d"}, {"0.2", "s"},
                 {"1.1", "s"}, {"7.3", "min"}, {"123.45", "s"}, {"2.3", "h"}};
    for (const auto& c : cases) {
        // Before the dated step, at model times and as a date.
        write_file(obs, "name,series,time\nm,POTE:1,-" + c.limit + "\nd,POTE:1,2026-03-29 01:00\n");
        const program_run run = run_korlix_table({utf8(source), "--observations", utf8(obs), "--start",
                                                  "2026-03-29 01:00", "--unit", c.unit, "--extrapolate", c.limit});
        ASSERT_EQ(run.exit_status, 0) << run.errors;
        EXPECT_EQ(lines_of(run.output).at(1), "m,POTE:1,-" + c.limit + ",96.500000,,") << c.limit << " " << c.unit;
    }
}

// A date line whose time part is no time: a warning that names the line,
// and the step has no time (never its date's midnight, which could lie
// before the step before it and pass for a restart). 24:00 is the next
// day's midnight.
TEST_F(ExactValues, ATimeOfDayThatDoesNotReadIsNamed) {
    write_file(source, "1\n2\n3\n4\n5\n6\nNUM     6\nDATUM\n2026-12-01 8 Uhr\nPOTE\n     1   10.0000\n"
                       "DATUM\n2026-12-02\nPOTE\n     1   20.0000\n");
    write_file(obs, "series,time\nPOTE:1,2026-12-01 12:00\n");
    const program_run run = run_korlix_table({utf8(source), "--observations", utf8(obs), "--extrapolate", "1"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(lines_of(run.output).at(1), "pote_1_1,POTE:1,2026-12-01 12:00,20.000000,,");
    EXPECT_NE(run.errors.find("\"2026-12-01 8 Uhr\" holds no time of day"), std::string::npos) << run.errors;

    write_file(source, "1\n2\n3\n4\n5\n6\nNUM     6\nDATUM\n2026-12-01 06:00\nPOTE\n     1       1.0\n"
                       "DATUM\n2026-12-01 18:00\nPOTE\n     1       3.0\n"
                       "DATUM\n2026-12-01 24:00:00\nPOTE\n     1       5.0\n");
    write_file(obs, "series,time\nPOTE:1,2026-12-01 12:00\nPOTE:1,2026-12-02\n");
    const program_run day_end = run_korlix_table({utf8(source), "--observations", utf8(obs)});
    EXPECT_EQ(day_end.exit_status, 0) << day_end.errors;
    EXPECT_EQ(lines_of(day_end.output).at(1), "pote_1_1,POTE:1,2026-12-01 12:00,2.000000,,");
    EXPECT_EQ(lines_of(day_end.output).at(2), "pote_1_2,POTE:1,2026-12-02,5.000000,,");
    EXPECT_EQ(day_end.errors, "");
}

// Six decimals by default, with a word where they hide a value; every
// digit on request, in every table.
TEST_F(ExactValues, EveryDigitOnRequest) {
    const program_run six = run_korlix_table({utf8(source), "KONZ:1"});
    EXPECT_EQ(six.output, text_lines("label,KONZ:1\n2026-12-01,0.000000\n2026-12-01,0.000000\n2026-12-02,-0.000000\n"));
    EXPECT_NE(six.errors.find("2 values other than zero were written as 0.000000 (the first of KONZ:1); --digits all"),
              std::string::npos)
        << six.errors;
    const struct {
        std::vector<std::string> options;
        std::string output;
    } cases[] = {
        {{}, "label,KONZ:1,POTE:1\n2026-12-01,1.2e-07,10\n2026-12-01,0,20\n2026-12-02,-3.5e-09,30\n"},
        {{"--format", "long", "--no-header"},
         "2026-12-01,POTE:1,POTE,1,10\n2026-12-01,KONZ:1,KONZ,1,1.2e-07\n2026-12-01,POTE:1,POTE,1,20\n"
         "2026-12-01,KONZ:1,KONZ,1,0\n2026-12-02,POTE:1,POTE,1,30\n2026-12-02,KONZ:1,KONZ,1,-3.5e-09\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {utf8(source), "KONZ:1", "POTE:1", "--digits", "all"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const program_run run = run_korlix_table(arguments);
        EXPECT_EQ(run.output, text_lines(c.output));
        EXPECT_EQ(run.errors, "");
    }
    // The observation table, and the fit on the values as the table shows them.
    write_file(obs, "series,time,observed\nKONZ:1,2026-12-01 14:00,1e-7\n");
    const fs::path fit = folder / "fit.csv";
    const program_run observed =
        run_korlix_table({utf8(source), "--observations", utf8(obs), "--digits", "all", "--fit", utf8(fit)});
    EXPECT_EQ(lines_of(observed.output).at(1), "konz_1_1,KONZ:1,2026-12-01 14:00,6e-08,1e-7,4e-08");
    EXPECT_EQ(lines_of(read_file(fit)).at(1).substr(0, 22), "konz,1,0,-4e-08,4e-08,");
    const program_run hidden = run_korlix_table({utf8(source), "--observations", utf8(obs), "--fit", utf8(fit)});
    EXPECT_EQ(lines_of(hidden.output).at(1), "konz_1_1,KONZ:1,2026-12-01 14:00,0.000000,1e-7,0.000000");
    // The simulated value and the residual alike.
    EXPECT_NE(hidden.errors.find("2 values other than zero were written as 0.000000"), std::string::npos) << hidden.errors;
    // As shown, the simulated value is 0: the error is the whole observation.
    EXPECT_EQ(lines_of(read_file(fit)).at(1).substr(0, 19), "konz,1,0,-1e-07,1e-");
    // korlix's own files from --each hide them as korlix does, and say so.
    const program_run each = run_korlix_table({utf8(source), "KONZ:1", "--each", utf8(folder / "{no}.csv")});
    EXPECT_NE(each.errors.find("2 values other than zero were written as 0.000000 (the first of KONZ:1)"),
              std::string::npos) << each.errors;
    // --list's extremes.
    const program_run listed = run_korlix_table({"--list=csv", utf8(source), "--digits", "all"});
    EXPECT_NE(listed.output.find(",-3.5e-09,1.2e-07,"), std::string::npos) << listed.output;
}

// Fractions of a second, on dated steps or on model times placed on the
// calendar, interpolate exactly to the digits printed.
TEST_F(ExactValues, FractionsOfASecondInterpolateExactly) {
    struct Case {
        std::string transient;  // the steps after the header
        std::vector<std::string> options;
        std::vector<std::pair<std::string, std::string>> at;  // time, simulated
    };
    const Case cases[] = {
        {"DATUM\n2026-12-01 08:00:00\nPOTE\n     1       0.0\nDATUM\n2026-12-01 08:00:01\nPOTE\n     1    1000.0\n",
         {},
         {{"2026-12-01 08:00:00.1", "100.000000"}, {"2026-12-01 08:00:00.25", "250.000000"},
          {"2026-12-01 08:00:00.999999", "999.999000"}}},
        {"ZEIT\n0.1\nPOTE\n     1       0.0\nZEIT\n0.2\nPOTE\n     1    1000.0\n",
         {"--start", "2026-12-01 08:00", "--unit", "s"},
         {{"2026-12-01 08:00:00.15", "500.000000"}, {"2026-12-01 08:00:00.1001", "1.000000"}, {"0.13", "300.000000"}}},
    };
    for (const Case& c : cases) {
        write_file(source, "1\n2\n3\n4\n5\n6\nNUM     6\n" + c.transient);
        std::string rows = "series,time\n";
        for (const auto& [time, simulated] : c.at) rows += "POTE:1," + time + "\n";
        write_file(obs, rows);
        std::vector<std::string> arguments = {utf8(source), "--observations", utf8(obs)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const program_run run = run_korlix_table(arguments);
        ASSERT_EQ(run.exit_status, 0) << run.errors;
        const std::vector<std::string> lines = lines_of(run.output);
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            EXPECT_EQ(testing::split(lines.at(i + 1), ',').at(3), c.at[i].second) << c.at[i].first;
        }
    }
}

// --start first: model time 0 is the transient file's first dated step,
// read from the file itself, as if it were given.
TEST_F(ExactValues, TheFirstDatedStepAsTheStart) {
    write_file(source, "1\n2\n3\n4\n5\n6\nNUM     6\nDATUM\n2026-12-01 08:00\nPOTE\n     1      10.0\n"
                       "ZEIT\n0.5\nPOTE\n     1      20.0\nZEIT\n1.0\nPOTE\n     1      30.0\n");
    write_file(obs, "series,time\nPOTE:1,0.75\nPOTE:1,2026-12-01 14:00\n");
    const program_run given = run_korlix_table({utf8(source), "--observations", utf8(obs), "--start", "2026-12-01 08:00"});
    const program_run first = run_korlix_table({utf8(source), "--observations", utf8(obs), "--start", "first"});
    EXPECT_EQ(first.exit_status, 0) << first.errors;
    EXPECT_EQ(first.output, given.output);
    EXPECT_EQ(lines_of(first.output).at(2), "pote_1_2,POTE:1,2026-12-01 14:00,15.000000,,");
    write_file(folder / "undated.trn", "1\n2\n3\n4\n5\n6\nNUM     6\nZEIT\n1\nPOTE\n     1      10.0\n");
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        int exit_status;
        std::string says;
    } refused[] = {
        {{utf8(folder / "undated.trn"), "POTE:1", "--start", "first", "--from", "1"}, "", 1, "has no dated step"},
        {{"-", "POTE:1", "--start", "first"}, twice_a_day, 2, "it takes a file, not standard input"},
    };
    for (const auto& c : refused) {
        const program_run run = run_korlix_table(c.arguments, c.input);
        EXPECT_EQ(run.exit_status, c.exit_status) << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
    }
}

}  // namespace
}  // namespace korlix
