// Many series in one scan give each series exactly the records of a scan
// for that series alone: held to it on generated files with random sets of
// series.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/memory_scan.hpp"
#include "support/simulation_files.hpp"

namespace korlix {
namespace {

using testing::scan_series;
using testing::scan_text;

// One file text and the series asked of it; the order of the series is the order of the outputs
// compared, and a series may stand in it twice.
struct Case {
    std::string name;
    std::string transient;
    std::vector<wanted_series> series;
};

// At each supported level the text is scanned once for all series and once more per series, with
// the same chunk and level both times, so a difference can come only from scanning the series
// together. A failed ASSERT leaves this function alone: the caller runs on unless it checks for
// the failure itself.
void expect_each_as_alone(const Case& c, std::size_t chunk = SIZE_MAX) {
    for (const simd_level level : testing::supported_levels()) {
        const std::vector<std::string> together = scan_series(c.transient, c.series, chunk, level);
        // Checked first, since the loop below indexes the outputs by the position of the series.
        ASSERT_EQ(together.size(), c.series.size());
        for (std::size_t i = 0; i < c.series.size(); ++i) {
            ASSERT_EQ(together[i], scan_text(c.transient, c.series[i].type, c.series[i].number, chunk, level))
                << c.name << ", series " << i << " \"" << c.series[i].type << "\":" << c.series[i].number << ", "
                << simd_level_name(level);
        }
    }
}

const std::string header = "h\nh\nh\nh\nh\nh\nNUM     6\n";

TEST(ManySeries, EachSeriesGetsItsOwnRecords) {
    // Number 2 stands under all three types with the values 2.0, 20.0 and 99.0, so a record given
    // to the wrong series shows in the text.
    const std::string step = "ZEIT\n0.5\nPOTE\n     1       1.0     2       2.0\n     3       3.0\n"
                             "KONZ\n     1      10.0     2      20.0\nPOTENTIAL\n     2      99.0\n";
    // No expected output is written here: the scan for one series supplies it. The text with a NUL
    // byte needs its explicit length of 2, as a string made from the bare literal would end before
    // the NUL.
    const Case cases[] = {
        {"two types", header + step, {{"POTE", 1}, {"KONZ", 2}, {"POTE", 3}, {"KONZ", 9}}},
        {"the same series twice", header + step, {{"POTE", 2}, {"POTE", 2}}},
        {"types sharing four characters", header + step, {{"POTE", 2}, {"POTENTIAL", 2}, {"POTEX", 3}}},
        {"a short type and an empty one", header + "PO\n     1 1.0\nPO" + std::string("\0\n", 2) + "     1 2.0\n",
         {{"PO", 1}, {"", 1}, {"POTE", 1}}},
        {"a type that begins with a blank opens blocks at data lines",
         header + "ZEIT\n1\n     1       1.0     2       2.0\n     2       3.0     1       4.0\n",
         {{"   ", 1}, {"   ", 2}, {"    ", 1}, {"     1", 2}}},
        {"a type that begins with a digit", header + "1 header\n     1       5.0\n1\n     1       6.0\n",
         {{"1", 1}, {"1 he", 1}}},
        {"a record closes the block only once all series have theirs",
         header + "POTE\n     1       1.0\n     2       2.0\nPOTE\n     2       3.0\n     1       4.0\n",
         {{"POTE", 1}, {"POTE", 2}}},
    };
    for (const Case& c : cases) expect_each_as_alone(c);
}

TEST(ManySeries, AgreesWithOneScanPerSeriesOnSimulationFiles) {
    testing::simulation_writer writer(20261218);
    for (int round = 0; round < 300; ++round) {
        const testing::simulation_file file =
            writer.write(1 + writer.below(3), 5 + writer.below(200), round % 4 == 0 ? 0 : 8 + writer.below(40));
        Case c{"round " + std::to_string(round), file.text, {}};
        static const char* const odd_types[] = {" 123", "  ", "12", "", "PO", "POT", "+", "DATE", "ZEITX"};
        static std::vector<std::string> kept;  // the series views point here
        kept.clear();
        const std::size_t count = 1 + writer.below(12);
        for (std::size_t i = 0; i < count; ++i) {
            switch (writer.below(6)) {
            case 0: kept.push_back(odd_types[writer.below(std::size(odd_types))]); break;
            default: kept.push_back(file.types[writer.below(file.types.size())]); break;
            }
        }
        // A second loop, because the views may be taken only once kept has stopped growing: a
        // push_back that reallocates moves the strings and would leave earlier views dangling.
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t number = writer.below(5) == 0 ? -7 : file.numbers[writer.below(file.numbers.size())];
            c.series.push_back(wanted_series{kept[i], number});
            // Repeats the series right after itself, so 12 draws can give up to 24 series.
            if (writer.below(6) == 0) c.series.push_back(c.series.back());
        }
        // SIZE_MAX is listed twice to be drawn more often than each small chunk.
        static const std::size_t chunks[] = {SIZE_MAX, SIZE_MAX, 1, 97, 4096};
        expect_each_as_alone(c, chunks[writer.below(std::size(chunks))]);
        // Ends the test at the first failing round, whose number is in the case name, instead of
        // running the remaining ones.
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace korlix
