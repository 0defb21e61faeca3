// A transient file scanned in two parts side by side hands the sink the
// records one pass hands it, in the same order, and finds the same series
// and blocks: whether the second part's records are kept or it stops at its
// limit and the first part reads on.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/simulation_files.hpp"
#include "table/source_scan.hpp"

namespace korlix {
namespace {

// What a sink can see of a record, as text.
bool note_record(void* context, const scan_record& record) {
    char value[fixed_point_max_chars];
    const std::size_t size = write_record_value(record, value);
    const std::optional<double> number = record_value(record);
    *static_cast<std::string*>(context) +=
        std::to_string(record.series) + "|" + std::string(record.label) + "|" + std::to_string(record.label_pairs) +
        "|" + (record.date_label ? "d" : "t") + "|" + std::string(value, size) + "|" +
        (number ? std::to_string(std::bit_cast<std::uint64_t>(*number)) : "-") + "\n";
    return true;
}

TEST(SourceScan, TwoPartsHandOnWhatOnePassHandsOn) {
    testing::scratch_folder folder;
    const std::string path = testing::utf8(folder / "two.trn");
    std::size_t kept = 0;
    std::size_t stopped = 0;
    std::size_t records = 0;
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        testing::simulation_writer writer(seed);
        const testing::simulation_file file = writer.write(2 + writer.below(10), 1 + writer.below(60), 7);
        testing::write_file(folder / "two.trn", file.text);
        std::vector<wanted_series> wanted;
        for (std::size_t i = 0, n = 1 + writer.below(20); i < n; ++i) {
            wanted.push_back({file.types[writer.below(file.types.size())], file.numbers[writer.below(file.numbers.size())]});
        }
        const auto scan = [&](scan_split_settings settings, std::string& noted) {
            std::FILE* source = std::fopen(path.c_str(), "rb");
            EXPECT_NE(source, nullptr);
            const scan_outcome outcome = scan_source(source, path, wanted, record_sink{note_record, &noted}, settings);
            std::fclose(source);
            return outcome;
        };
        std::string one_pass;
        const scan_outcome expected = scan(scan_split_settings{UINT64_MAX, 0}, one_pass);
        ASSERT_EQ(expected.how, part_reading::one_pass);
        records += static_cast<std::size_t>(std::count(one_pass.begin(), one_pass.end(), '\n'));
        for (const std::size_t limit : {std::size_t{1} << 30, std::size_t{0}}) {
            std::string two_parts;
            const scan_outcome outcome = scan(scan_split_settings{0, limit}, two_parts);
            kept += outcome.how == part_reading::two_parts ? 1 : 0;
            stopped += outcome.how == part_reading::second_part_stopped ? 1 : 0;
            ASSERT_EQ(two_parts, one_pass) << "seed " << seed << " limit " << limit;
            ASSERT_EQ(outcome.has_record, expected.has_record) << "seed " << seed;
            ASSERT_EQ(outcome.type_blocks, expected.type_blocks) << "seed " << seed;
        }
    }
    EXPECT_GT(kept, 120u);
    EXPECT_GT(stopped, 100u);
    EXPECT_GT(records, 5'000u);
}

}  // namespace
}  // namespace korlix
