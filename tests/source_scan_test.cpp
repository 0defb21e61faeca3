// A transient file scanned in two parts side by side hands the sink the
// records one pass hands it, in the same order, and finds the same series
// and blocks: whether the second part's records are kept or it stops at its
// limit and the first part reads on.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/simulation_files.hpp"
#include "support/table_series.hpp"
#include "table/tables/table_writing.hpp"
#include "table/scan/source_scan.hpp"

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

// A table (wide or long) whose second part writes its own rows into a
// scratch file, appended after the first part's rows, is the table one
// pass writes: the rows of a part that begins where a date or time pair
// begins depend on nothing before it. When the second part's output fails,
// the first part reads on alone and the table is still whole.
TEST(SourceScan, TwoPartsWriteTheTableOnePassWrites) {
    testing::scratch_folder folder;
    const std::string path = testing::utf8(folder / "two.trn");
    std::size_t written_apart = 0;
    for (std::uint64_t seed = 1; seed <= 120; ++seed) {
        testing::simulation_writer writer(seed);
        const testing::simulation_file file = writer.write(2 + writer.below(10), 1 + writer.below(60), 7);
        testing::write_file(folder / "two.trn", file.text);
        const prepared_series run = testing::random_series(writer, file, 40);
        const auto table = [&](bool is_wide, scan_split_settings settings, bool part_fails) {
            std::FILE* source = std::fopen(path.c_str(), "rb");
            std::FILE* out = std::tmpfile();
            EXPECT_TRUE(source != nullptr && out != nullptr);
            table_writing writing;
            const record_sink sink = start_table_writing(writing, is_wide, out, run, true);
            part_output parts = second_part_output(writing, run);
            if (part_fails) {
                parts.end_part = [end = parts.end_part] {
                    end();
                    return false;
                };
            }
            const scan_outcome outcome = scan_source(source, path, scan_wanted(run), sink, settings, &parts);
            EXPECT_TRUE(finish_table_writing(writing));
            written_apart += outcome.how == part_reading::two_parts ? 1 : 0;
            EXPECT_NE(outcome.how, part_fails ? part_reading::two_parts : part_reading::second_part_stopped);
            const std::string text = testing::read_back(out);
            std::fclose(out);
            std::fclose(source);
            return text;
        };
        for (const bool is_wide : {true, false}) {
            const std::string one_pass = table(is_wide, scan_split_settings{UINT64_MAX, 0}, false);
            ASSERT_EQ(table(is_wide, scan_split_settings{0, 0}, false), one_pass) << "seed " << seed << " " << is_wide;
            ASSERT_EQ(table(is_wide, scan_split_settings{0, 0}, true), one_pass)
                << "seed " << seed << " " << is_wide << ", its second part failed";
        }
    }
    EXPECT_GT(written_apart, 200u);
}

// A sink that stops taking records (a write failed) stops the run at the
// same record, whether that record comes from the first part or from the
// second part's kept records.
struct refusing_sink {
    std::string noted;
    std::size_t left;
};

bool take_until_refused(void* context, const scan_record& record) {
    auto& sink = *static_cast<refusing_sink*>(context);
    if (sink.left == 0) return false;
    --sink.left;
    return note_record(&sink.noted, record);
}

TEST(SourceScan, ARefusingSinkStopsBothWaysAtTheSameRecord) {
    testing::scratch_folder folder;
    const std::string path = testing::utf8(folder / "two.trn");
    testing::simulation_writer writer(77);
    const testing::simulation_file file = writer.write(12, 40, 0);
    testing::write_file(folder / "two.trn", file.text);
    const std::vector<wanted_series> wanted{{file.types[0], file.numbers[0]}, {file.types[1], file.numbers[1]}};
    part_reading how = part_reading::one_pass;
    const auto scan = [&](scan_split_settings settings, std::size_t left) {
        std::FILE* source = std::fopen(path.c_str(), "rb");
        EXPECT_NE(source, nullptr);
        refusing_sink sink{{}, left};
        how = scan_source(source, path, wanted, record_sink{take_until_refused, &sink}, settings).how;
        std::fclose(source);
        return sink.noted;
    };
    scan(scan_split_settings{0, std::size_t{1} << 30}, SIZE_MAX);
    ASSERT_EQ(how, part_reading::two_parts);
    const std::string all = scan(scan_split_settings{UINT64_MAX, 0}, SIZE_MAX);
    const auto records = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
    ASSERT_GT(records, 10u);
    for (const std::size_t left : {std::size_t{0}, std::size_t{1}, records / 3, records / 2 + 1, records - 1}) {
        EXPECT_EQ(scan(scan_split_settings{0, std::size_t{1} << 30}, left), scan(scan_split_settings{UINT64_MAX, 0}, left))
            << left;
    }
}

}  // namespace
}  // namespace korlix
