// The calibration round past the model values: derived observations
// (differences in time and between series), weights and groups, --fit and
// --observation-data, as a calibration program would use them, and runs side
// by side as a parallel calibration starts them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/cli.hpp"
#include "support/observation_runs.hpp"
#include "support/reference_interpolation.hpp"
#include "support/simulation_files.hpp"

namespace korlix {
namespace {

using testing::generated_run;
using testing::lines_of;
using testing::reference_sample;
using testing::reference_time_of;
using testing::read_by_instructions;
using testing::seconds_of_date;
using testing::six_decimals;

using testing::split;
using testing::write_run;

// Six significant digits, as printf's %g writes them.
std::string six_significant(double value) {
    // The longest text %g gives here is like -1.23457e-308, 13 characters and the terminator, so
    // 32 bytes hold it.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// ---- the plain fit ---------------------------------------------------------

struct reference_point {
    // One row that takes part in the fit: simulated value, observed value, weight.
    double s, o, w;
};

// The statistics of --fit by their formulas, in the order of its columns
// after count and missing; NaN where one is undefined.
std::vector<double> reference_fit(const std::vector<reference_point>& points) {
    const double nan = std::nan("");
    const double n = static_cast<double>(points.size());
    double phi = 0;
    // The weight stands inside the square, so a weight of 2 counts four times. For the fixture's
    // group pote_diff: (2 * (-2.0 + 2.0531))^2 = 0.01127844 and (1.0 - 1.0081)^2 = 0.00006561,
    // together 0.0113441 as the fit writes it.
    for (const reference_point& p : points) phi += (p.w * (p.o - p.s)) * (p.w * (p.o - p.s));
    // Without a point the sums below would stay 0, and the errors would read as a perfect 0
    // instead of undefined. Phi alone has a value for an empty group, the empty sum 0.
    if (points.empty()) return {nan, nan, nan, nan, nan, nan, nan, nan, nan, phi};
    double ms = 0, mo = 0;
    for (const reference_point& p : points) ms += p.s / n, mo += p.o / n;
    double me = 0, mae = 0, mse = 0, vs = 0, vo = 0, cov = 0, so = 0, sd = 0;
    for (const reference_point& p : points) {
        me += (p.s - p.o) / n;
        mae += std::fabs(p.o - p.s) / n;
        mse += (p.o - p.s) * (p.o - p.s) / n;
        // Variances and covariance are divided by n, as the mean squared error is, so n cancels in
        // nse, r and alpha. Dividing by n - 1 here alone would shift nse.
        vs += (p.s - ms) * (p.s - ms) / n;
        vo += (p.o - mo) * (p.o - mo) / n;
        cov += (p.s - ms) * (p.o - mo) / n;
        so += p.o;
        sd += p.s - p.o;
    }
    // A single point, or observed values that do not vary, leave nothing to divide by. The group
    // layers has one point: its nse, kge, r and alpha stay empty, while beta = 0.1115 / -0.5 =
    // -0.223 still stands.
    const bool spread = points.size() >= 2 && vo > 0;
    // For the group heads, mse is (0.1159^2 + 2.8768^2) / 2 = 4.144706 and the variance of 96.0
    // and 92.8 is 1.6^2 = 2.56, so nse = 1 - 1.619026 = -0.619026. A negative value is a regular
    // result.
    const double nse = spread ? 1 - mse / vo : nan;
    const double r = spread && vs > 0 ? cov / std::sqrt(vs * vo) : nan;
    const double alpha = spread ? std::sqrt(vs) / std::sqrt(vo) : nan;
    const double beta = mo != 0 ? ms / mo : nan;
    // No check is needed here: an undefined r, alpha or beta is NaN and carries through the sum
    // and the root. With r = 1, alpha = 1.0204 and beta = 1.045 the root is 0.049408 and kge
    // 0.950592.
    const double kge = 1 - std::sqrt((r - 1) * (r - 1) + (alpha - 1) * (alpha - 1) + (beta - 1) * (beta - 1));
    const double pbias = so != 0 ? 100 * sd / so : nan;
    // Callers compare value k with field k + 3 of the fit's row, so a new statistic has to take
    // the same place here as in the program's columns.
    return {me, mae, std::sqrt(mse), nse, kge, r, alpha, beta, pbias, phi};
}

// A field of --fit against the plain value: both undefined, or equal to
// within the six decimals written (and the rounding of different sums).
void expect_field(const std::string& field, double plain, const std::string& where) {
    if (std::isnan(plain) || std::isinf(plain)) {
        EXPECT_EQ(field, "") << where;
        return;
    }
    ASSERT_FALSE(field.empty()) << where << ": " << plain;
    // The fixed part covers the rounding to six decimals (at most 0.0000005). The relative part
    // takes over for large values: at 1,000,000 it allows 0.001 more.
    EXPECT_NEAR(std::stod(field), plain, 1.5e-6 + 1e-9 * std::fabs(plain)) << where;
}

// Differences, weights and groups on generated runs (restarts, dates and
// model times with --start, values missing on either side, groups of one,
// weights of zero), held to the plain interpolation, a subtraction and the
// formulas.
TEST(Calibration, DifferencesAndTheFitAgreeWithAPlainReference) {
    // The fixed seed makes the rounds repeatable. The generator of the run and the draws below
    // share this one sequence, so an added draw changes what follows it.
    std::mt19937_64 random(26);
    scratch_folder folder;
    const fs::path source = folder / "run.trn";
    const fs::path observed = folder / "obs.csv";
    const fs::path fit = folder / "fit.csv";
    const auto below = [&](std::uint64_t n) { return static_cast<int>(random() % n); };
    for (int round = 0; round < 50; ++round) {
        const generated_run run = write_run(random);
        write_file(source, run.transient);
        const bool extrapolating = below(2) == 0;
        const double limit = static_cast<double>(below(3));
        const auto time_text = [&](double days) { return testing::run_time(run, days); };
        // What one row of the observation file should come to. A missing observed value is an
        // empty optional, while weight and group already hold the defaults the program should put
        // in for blank cells.
        struct wanted_row {
            int node, reference_node;
            double time, reference_time;
            bool difference;
            std::optional<double> observed;
            double weight;
            std::string group;
        };
        std::vector<wanted_row> wanted;
        std::string obs = "time,series,observed,reference_time,reference_series,weight,group\n";
        // A blank weight means 1. A weight of 0 takes the row out of phi, but it still counts in
        // the other statistics.
        const char* const weights[] = {"", "0", "0.5", "2", "1.25"};
        // B and b must end up in one group, because the program lowers group names. The blank
        // appears twice so that default groups come up more often.
        const char* const groups[] = {"", "", "a", "B", "b", "one_" };
        for (int i = 0, n = 1 + below(12); i < n; ++i) {
            wanted_row row{};
            row.node = 1 + below(5);
            const std::string time = time_text(static_cast<double>(below(80)) / 4.0 - 3.0);
            // The time is read back from the text just written, so the reference works on the same
            // time as the program, with whatever the text rounds away already gone.
            row.time = reference_time_of(time)->value;
            const int kind = below(4);  // plain, in time, between series, both
            std::string reference_time;
            std::string reference_series;
            // A reference left blank falls back to the row's own series or time. Kind 1 thus
            // subtracts the same node at another time, kind 2 a drawn node at the same time.
            row.reference_node = row.node;
            row.reference_time = row.time;
            if (kind == 1 || kind == 3) {
                reference_time = time_text(static_cast<double>(below(60)) / 4.0 - 1.0);
                row.reference_time = reference_time_of(reference_time)->value;
            }
            if (kind >= 2) {
                row.reference_node = 1 + below(5);
                reference_series = "POTE:" + std::to_string(row.reference_node);
            }
            row.difference = kind != 0;
            std::string observed_text;
            if (below(6) != 0) {
                observed_text = std::to_string(below(4000) - 1000) + "." + std::to_string(below(10));
                row.observed = std::stod(observed_text);
            }
            const std::string weight = weights[below(5)];
            row.weight = weight.empty() ? 1 : std::stod(weight);
            std::string group = groups[below(6)];
            // The default group is the type's name in lower case, with _diff added for a
            // difference, so plain values and differences get rows of their own.
            row.group = group.empty() ? (row.difference ? "pote_diff" : "pote") : group;
            // std::tolower is undefined for negative values other than EOF, which a plain char may
            // hold, hence the detour through unsigned char.
            for (char& c : row.group) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            obs += time + ",POTE:" + std::to_string(row.node) + "," + observed_text + "," + reference_time + "," +
                   reference_series + "," + weight + "," + group + "\n";
            wanted.push_back(row);
        }
        write_file(observed, obs);
        std::vector<std::string> arguments = {utf8(source), "--observations", utf8(observed), "--fit", utf8(fit),
                                              "--allow-missing"};
        if (run.start) arguments.insert(arguments.end(), {"--start", "2026-05-01", "--unit", "d"});
        if (extrapolating) arguments.insert(arguments.end(), {"--extrapolate", six_decimals(limit)});
        const program_run table = run_korlix_table(arguments);
        ASSERT_EQ(table.exit_status, 0) << table.errors;
        const std::vector<std::string> lines = lines_of(table.output);
        // This has to be an ASSERT: the loop below indexes lines[i + 1] for each wanted row.
        ASSERT_EQ(lines.size(), wanted.size() + 1);

        // The reference: each series' records as korlix writes them alone.
        const auto reference = testing::korlix_records(run, source, folder / "k.csv");
        ASSERT_TRUE(reference.has_value());
        // A copy that may change, because records[node] below inserts an empty list for a node
        // without records.
        std::map<int, std::vector<reference_sample>> records = *reference;
        std::optional<double> scaled_limit;
        // For dated runs the reference's times are in seconds, so a limit in days is scaled: 2
        // becomes 172,800. Without --extrapolate the optional stays empty.
        if (extrapolating) scaled_limit = limit * (run.dates ? 86'400.0 : 1.0);
        std::map<std::string, std::vector<reference_point>> by_group;
        // The map sorts by name, while the fit lists groups by their first appearance in the file,
        // so that order is kept separately.
        std::vector<std::string> group_order;
        std::vector<reference_point> all;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const wanted_row& row = wanted[i];
            std::optional<double> expected = testing::reference_value_at(records[row.node], row.time, scaled_limit);
            // A difference exists only when both ends have a value. The same extrapolation limit
            // holds for either end.
            if (row.difference && expected) {
                const std::optional<double> subtracted =
                    testing::reference_value_at(records[row.reference_node], row.reference_time, scaled_limit);
                expected = subtracted ? std::optional<double>(*expected - *subtracted) : std::nullopt;
            }
            const std::vector<std::string> fields = split(lines[i + 1], ',');
            EXPECT_EQ(fields[3], expected ? six_decimals(*expected) : "") << "round " << round << ": " << lines[i + 1];
            // The group is entered before it is known whether the row counts, since a group of
            // forecasts alone still gets its row in the fit, with a count of 0.
            if (!by_group.contains(row.group)) group_order.push_back(row.group);
            std::vector<reference_point>& points = by_group[row.group];
            if (expected && row.observed) {
                // The fit rests on the simulated value as the table shows it, rounded to six
                // decimals, so that it can be recomputed from the written files. With the
                // unrounded value the last digits could differ.
                points.push_back({std::stod(six_decimals(*expected)), *row.observed, row.weight});
                all.push_back(points.back());
            }
        }
        // Added after the loop so that it is the last row. No group can clash with it, because the
        // program refuses a group of that name.
        group_order.push_back("all");
        by_group["all"] = all;
        const std::vector<std::string> fit_lines = lines_of(read_file(fit));
        ASSERT_EQ(fit_lines.size(), group_order.size() + 1) << read_file(fit);
        for (std::size_t g = 0; g < group_order.size(); ++g) {
            const std::vector<std::string> fields = split(fit_lines[g + 1], ',');
            ASSERT_EQ(fields.size(), 13u);
            EXPECT_EQ(fields[0], group_order[g]);
            EXPECT_EQ(fields[1], std::to_string(by_group[group_order[g]].size()));
            const std::vector<double> plain = reference_fit(by_group[group_order[g]]);
            for (std::size_t k = 0; k < plain.size(); ++k) {
                expect_field(fields[k + 3], plain[k], "round " + std::to_string(round) + ", " + fit_lines[g + 1] +
                                                          ", field " + std::to_string(k + 3));
            }
        }
    }
}

// Each test gets a new fixture and so a folder of its own. The folder has to be declared first, as
// members are initialised in order of declaration and the paths are built from it.
struct Calibrating : ::testing::Test {
    scratch_folder folder;
    fs::path obs = folder / "obs.csv";
    fs::path out = folder / "model.csv";
    fs::path ins = folder / "model.ins";
    fs::path fit = folder / "fit.csv";
    fs::path data = folder / "observation_data.txt";
    // Drawdown since the first step, a head difference between wells, one
    // between a well now and its neighbour at a step before, and plain heads.
    std::string observations = "name,series,time,observed,reference_time,reference_series,weight,group\n"
                               "dd7,W7,2.5,-2.0,2026-12-01 08:00,,2,\n"
                               "dh,W7,1.0,1.0,,W12,,\n"
                               "dv,W7,2.5,-0.5,0.5,W12,0,layers\n"
                               "h7,W7,0.75,96.0,,,1.5,Heads\n"
                               "h12,W12,2.5,92.8,,,,HEADS\n"
                               "forecast,W7,2.5,,,,,\n";
    // The full set of options for one calibration run. The test has to write obs before it runs
    // them; the other four paths are outputs.
    std::vector<std::string> arguments() const {
        return {example, "W7=POTE:7", "W12=POTE:12", "--observations", utf8(obs), "--start", "2026-12-01 08:00",
                "-o", utf8(out), "--instructions", utf8(ins), "--fit", utf8(fit), "--observation-data", utf8(data)};
    }
};

// Each new column, the fit and the observation data on the bundled example.
TEST_F(Calibrating, DifferencesWeightsGroupsAndTheFit) {
    write_file(obs, observations);
    const program_run run = run_korlix_table(arguments());
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    // The residual is observed minus simulated, for dd7 -2.0 + 2.0531 = 0.0531, while the fit's
    // mean error has the opposite sign. Observed values and times come back as typed. The forecast
    // has a simulated value but no residual.
    EXPECT_EQ(read_file(out), text_lines("name,series,time,simulated,observed,residual,reference_series,reference_time\n"
                                         "dd7,W7,2.5,-2.053100,-2.0,0.053100,,2026-12-01 08:00\n"
                                         "dh,W7,1.0,1.008100,1.0,-0.008100,W12,\n"
                                         "dv,W7,2.5,0.111500,-0.5,-0.611500,W12,0.5\n"
                                         "h7,W7,0.75,95.884100,96.0,0.115900,,\n"
                                         "h12,W12,2.5,95.676800,92.8,-2.876800,,\n"
                                         "forecast,W7,2.5,94.446900,,,,\n"));
    // Heads and HEADS share the row heads. The weight changes nothing but phi: dd7 has weight 2,
    // yet the mean error of pote_diff is the plain (-0.0531 + 0.0081) / 2 = -0.0225. The forecast
    // counts as missing and leaves pote without statistics.
    EXPECT_EQ(read_file(fit),
              text_lines("group,count,missing,mean_error,mae,rmse,nse,kge,r,alpha,beta,pbias,phi\n"
                         "pote_diff,2,0,-0.0225,0.0306,0.0379817,0.999359,0.950592,1.000000,1.020400,1.045000,"
                         "4.500000,0.0113441\n"
                         "layers,1,0,0.611500,0.611500,0.611500,,,,,-0.223000,-122.300000,0.000000\n"
                         "heads,2,0,1.380450,1.496350,2.035855,-0.619026,0.0646669,1.000000,0.0647813,1.014623,"
                         "1.462341,8.306202\n"
                         "pote,0,1,,,,,,,,,,0.000000\n"
                         "all,5,1,0.665480,0.733080,1.316528,0.999199,0.978372,0.999781,1.012333,1.017765,"
                         "1.776508,8.317546\n"));
    // A blank weight is written as 1, but the forecast gets value 0 and weight 0, so that it adds
    // nothing to a sum of squares built from this file.
    EXPECT_EQ(read_file(data), text_lines("dd7 -2.0 2 pote_diff\n"
                                          "dh 1.0 1 pote_diff\n"
                                          "dv -0.5 0 layers\n"
                                          "h7 96.0 1.5 heads\n"
                                          "h12 92.8 1 heads\n"
                                          "forecast 0 0 pote\n"));
    // A file without differences keeps its six columns.
    write_file(obs, "series,time,weight,group\nW7,1.0,3,g\n");
    const program_run plain = run_korlix_table({example, "W7=POTE:7", "--observations", utf8(obs), "--start", "2026-12-01 08:00"});
    EXPECT_EQ(plain.output, text_lines("name,series,time,simulated,observed,residual\nw7_1,W7,1.0,95.678800,,\n"));
    // A difference whose reference has no value has none.
    write_file(obs, "series,time,reference_time\nW7,1.0,-5\n");
    const program_run none = run_korlix_table({example, "W7=POTE:7", "--observations", utf8(obs), "--start", "2026-12-01 08:00"});
    EXPECT_EQ(lines_of(none.output).at(1), "w7_1,W7,1.0,,,,,-5");
}

// What a calibration program computes from the instruction file and the
// observation data is what --fit reports: each group's phi.
TEST_F(Calibrating, ThePhiACalibrationProgramComputesIsTheFitsPhi) {
    write_file(obs, observations);
    ASSERT_EQ(run_korlix_table(arguments()).exit_status, 0);
    const std::map<std::string, double> simulated = read_by_instructions(read_file(ins), read_file(out));
    std::map<std::string, double> phi;
    for (const std::string& line : lines_of(read_file(data))) {
        const std::vector<std::string> words = split(line, ' ');
        ASSERT_EQ(words.size(), 4u) << line;
        // at() throws if the instruction file lacks a name the data file has, so the two files are
        // held to the same names.
        const double weighted = std::stod(words[2]) * (std::stod(words[1]) - simulated.at(words[0]));
        phi[words[3]] += weighted * weighted;
    }
    std::map<std::string, std::string> reported;
    for (const std::string& line : lines_of(read_file(fit))) {
        const std::vector<std::string> fields = split(line, ',');
        // Field 12 is phi. The header and the row all land in the map too, but the comparison
        // below runs over the data file's groups and does not ask for them.
        reported[fields[0]] = fields[12];
    }
    // The texts are compared exactly, so the number format matters: pote_diff comes to 0.0113441
    // with six significant digits, heads to 8.306202 with six decimals. A sum of exactly 0 is
    // written 0.000000, which is why 0 is kept out of the short form.
    for (const auto& [group, value] : phi) {
        // The forecast's weight of 0 adds nothing, whatever its value.
        // Six decimals, or below 0.1 six significant digits.
        EXPECT_EQ(std::abs(value) < 0.1 && value != 0 ? six_significant(value) : six_decimals(value), reported.at(group))
            << group;
    }
    EXPECT_EQ(phi.size(), 4u);
}

// Group names classic PEST does not take are named; those it takes are not.
TEST_F(Calibrating, LongGroupNamesAreNamed) {
    // groundwater_heads has 17 characters: over the 12 that bring the warning, under the 20 beyond
    // which the program refuses a name. twelve_chars has exactly 12 and must not be named. The
    // blank group becomes pote.
    write_file(obs, "series,time,group\nW7,1.0,groundwater_heads\nW7,2.5,twelve_chars\nW12,1.0,\n");
    const program_run run = run_korlix_table(arguments());
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.errors, text_lines("korlix-table: 1 observation group has a name longer than 12 characters, which "
                                     "classic PEST does not take (PEST++ does): groundwater_heads\n"));
}

// Bad input: the file, the line and what is wrong; nothing created or emptied.
TEST_F(Calibrating, BadInputTouchesNoFile) {
    write_file(out, "keep\n");
    struct Case {
        std::string observations;
        std::vector<std::string> options;
        int exit_status;
        std::string says;
    };
    const std::string o = utf8(out);
    // Status 2 marks bad observations or options, status 1 two paths that name one file. Some rows
    // sit just past a limit: the group a to u has 21 characters where 20 are taken, and 1e400 is
    // more than a double holds.
    const Case cases[] = {
        {"series,time,reference_series\nW7,1.0,W9\n", {}, 2, "line 2: the reference: the series \"W9\" is neither"},
        {"series,time,reference_time\nW7,1.0,soon\n", {}, 2, "line 2: the reference time \"soon\" is neither"},
        {"series,time,reference_time\nW7,1.0,2026-12-01\n", {}, 2, "line 2, time \"1.0\" and line 2, reference time \"2026-12-01\": dates and model times cannot be compared without --start"},
        {"series,time,weight\nW7,1.0,heavy\n", {}, 2, "line 2: the weight \"heavy\" is not a number of zero or more"},
        {"series,time,weight\nW7,1.0,-1\n", {}, 2, "the weight \"-1\""},
        {"series,time,weight\nW7,1.0,nan\n", {}, 2, "the weight \"nan\""},
        {"series,time,weight\nW7,1.0,1e400\n", {}, 2, "the weight \"1e400\""},
        {"series,time,group\nW7,1.0,a b\n", {}, 2, "line 2: the group \"a b\" holds a character other than"},
        {"series,time,group\nW7,1.0,heads.7\n", {}, 2, "the group \"heads.7\" holds"},
        {"series,time,group\nW7,1.0,abcdefghijklmnopqrstu\n", {}, 2, "is longer than 20 characters"},
        {"series,time,group\nW7,1.0,heads\nW7,2.0,ALL\n", {}, 2, "line 3: the group \"ALL\" is the name of the fit's row"},
        {"series,time\rW7,1.0\rW7,2.0\r", {}, 2, "ends its lines with CR alone"},
#ifndef _WIN32
        // Latin-1, where no ANSI code page reads it.
        {"name,series,time\nS\xfc" "d,W7,1.0\n", {}, 2, "is not UTF-8 (line 2): save it as UTF-8"},
#endif
        {"series,time,group,Group\nW7,1.0,a,b\n", {}, 2, "the header names the column group twice"},
        {"series,time\nW7,1.0\n", {"--fit", ""}, 2, "needs a value"},
        {"series,time\nW7,1.0\n", {"--fit", "a.csv", "--fit", "b.csv"}, 2, "is given twice"},
        {"series,time\nW7,1.0\n", {"--observation-data", utf8(folder / "a"), "--observation-data", utf8(folder / "b")},
         2, "is given twice"},
        {"series,time\nW7,1.0\n", {"--fit", example}, 1, "is the transient file itself"},
        {"series,time\nW7,1.0\n", {"--observation-data", utf8(obs)}, 1, "is the observation file"},
        {"series,time\nW7,1.0\n", {"--fit", o}, 1, "-o and --fit name one file"},
        {"series,time\nW7,1.0\n", {"--fit", utf8(ins), "--instructions", utf8(ins)}, 1, "--instructions and --fit name one file"},
        {"series,time\nW7,1.0\n", {"--fit", utf8(fit), "--observation-data", utf8(fit)}, 1,
         "--fit and --observation-data name one file"},
    };
    for (const Case& c : cases) {
        write_file(obs, c.observations);
        std::vector<std::string> arguments = {example, "W7=POTE:7", "--observations", utf8(obs), "-o", o};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const program_run run = run_korlix_table(arguments);
        EXPECT_EQ(run.exit_status, c.exit_status) << c.says << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(read_file(out), "keep\n") << c.says;
        // Cases that name these files as outputs are held to this too, so the program has to check
        // its input and its paths before it opens a file for writing.
        EXPECT_FALSE(fs::exists(fit)) << c.says;
        EXPECT_FALSE(fs::exists(ins)) << c.says;
    }
    for (const std::string option : {"--fit", "--observation-data"}) {
        const program_run run = run_korlix_table({example, "W7=POTE:7", option, utf8(fit)});
        EXPECT_EQ(run.exit_status, 2);
        EXPECT_NE(run.errors.find(option + " goes with --observations"), std::string::npos) << run.errors;
    }
}

// Calibration runs side by side, each in a folder of its own, as the agents
// of a parallel calibration run them on one model output: each writes
// exactly what a single run writes.
TEST_F(Calibrating, RunsSideBySideWriteWhatOneRunWrites) {
    write_file(obs, observations);
    ASSERT_EQ(run_korlix_table(arguments()).exit_status, 0);
    const std::vector<std::string> single = {read_file(out), read_file(ins), read_file(fit), read_file(data)};
    constexpr int agents = 4;
    // Both vectors get their full size before a thread starts, so no element moves later. Each
    // thread writes to its own element alone, and no lock is needed.
    std::vector<scratch_folder> folders(agents);
    std::vector<program_run> runs(agents);
    std::vector<std::thread> threads;
    for (int a = 0; a < agents; ++a) {
        // a is copied, because the loop may have moved on by the time the thread reads it. The
        // rest is captured by reference and lives past the joins.
        threads.emplace_back([&, a] {
            const scratch_folder& f = folders[a];
            write_file(f / "obs.csv", observations);
            runs[a] = run_korlix_table({example, "W7=POTE:7", "W12=POTE:12", "--observations", utf8(f / "obs.csv"),
                                        "--start", "2026-12-01 08:00", "-o", utf8(f / "model.csv"), "--instructions",
                                        utf8(f / "model.ins"), "--fit", utf8(f / "fit.csv"), "--observation-data",
                                        utf8(f / "observation_data.txt")});
        });
    }
    // Nothing in runs may be read before the joins, and destroying a thread that is still joinable
    // would end the program.
    for (std::thread& thread : threads) thread.join();
    for (int a = 0; a < agents; ++a) {
        EXPECT_EQ(runs[a].exit_status, 0) << runs[a].errors;
        const scratch_folder& f = folders[a];
        // The instruction file and the tables name no folder: byte for byte.
        EXPECT_EQ((std::vector<std::string>{read_file(f / "model.csv"), read_file(f / "model.ins"),
                                            read_file(f / "fit.csv"), read_file(f / "observation_data.txt")}),
                  single)
            << "agent " << a;
    }
}

// A transient file large enough to be read on two threads (64 MiB or more),
// the observation run's scan begun before its rows are read in full and its
// table's second half written by the scan's second thread: the table, the
// instruction file, the fit and the observation data are those of one
// pass on one thread (the same file through standard input), as is the
// wide table of the same series.
TEST(Calibration, ALargeFileOnTwoThreadsGivesWhatOnePassGives) {
    scratch_folder folder;
    testing::simulation_writer writer(64);
    testing::simulation_file file;
    // The steps double until the text passes 65 MiB, one more than the size at which two threads
    // read. The text starts empty, so the loop runs at least once.
    for (std::size_t steps = 1200; file.text.size() <= (std::size_t{65} << 20); steps *= 2) {
        testing::simulation_writer again(64);
        file = again.write(steps, 800, 0);
    }
    write_file(folder / "large.trn", file.text);
    const std::string pote = file.types[0] + ":";
    // The remainder turns any index, a random one too, into a number that the file holds.
    const auto node = [&](std::size_t i) { return pote + std::to_string(file.numbers[i % file.numbers.size()]); };
    std::string observations = "series,time,observed,reference_time,reference_series,weight,group\n";
    std::mt19937_64 random(7);
    for (int i = 0; i < 5000; ++i) {
        // The part after the point is not padded: 12 and 5 give 12.5, not 12.05. Times run from
        // 0.0 to 1399.99.
        const std::string time = std::to_string(random() % 1400) + "." + std::to_string(random() % 100);
        const int kind = static_cast<int>(random() % 4);  // plain, in time, between series, a forecast
        observations += node(random()) + "," + time + "," + (kind == 3 ? "" : std::to_string(random() % 100)) + "," +
                        (kind == 1 ? std::to_string(random() % 600) : "") + "," + (kind == 2 ? node(random()) : "") +
                        "," + (random() % 3 == 0 ? "2" : "") + "," + (random() % 5 == 0 ? "heads" : "") + "\n";
    }
    write_file(folder / "obs.csv", observations);
    // Both sources write to the same paths, so the contents are read before the next call replaces
    // them. The messages are returned as well and have to agree too.
    const auto outputs = [&](const std::string& source, std::string_view input) {
        const program_run run = run_korlix_table(
            {source, "--observations", utf8(folder / "obs.csv"), "--start", "2026-12-01 08:00", "-o", utf8(folder / "t.csv"),
             "--instructions", utf8(folder / "t.ins"), "--missing", "-999", "--fit", utf8(folder / "f.csv"),
             "--observation-data", utf8(folder / "d.txt")},
            input);
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        return std::vector<std::string>{read_file(folder / "t.csv"), read_file(folder / "t.ins"),
                                        read_file(folder / "f.csv"), read_file(folder / "d.txt"), run.errors};
    };
    const std::vector<std::string> two_threads = outputs(utf8(folder / "large.trn"), {});
    // The header and 5,000 rows. Without this, two runs that both wrote too little would count as
    // equal.
    ASSERT_GT(lines_of(two_threads[0]).size(), 5000u);
    EXPECT_EQ(two_threads, outputs("-", file.text));
    const auto table = [&](const std::string& source, std::string_view input) {
        const program_run run = run_korlix_table({source, node(0), node(1), node(2), "-o", "-"}, input);
        EXPECT_EQ(run.exit_status, 0) << run.errors;
        return run.output;
    };
    EXPECT_EQ(table(utf8(folder / "large.trn"), {}), table("-", file.text));
}

}  // namespace
}  // namespace korlix
