// A transient file scanned in two parts side by side hands the sink the
// records one pass hands it, in the same order, and finds the same series
// and blocks: whether the second part's records are kept or it stops at its
// limit and the first part reads on, in one piece or in many.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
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

// Up to 20 series the file has, drawn at random.
std::vector<wanted_series> random_wanted(testing::simulation_writer& writer, const testing::simulation_file& file) {
    std::vector<wanted_series> wanted;
    for (std::size_t i = 0, n = 1 + writer.below(20); i < n; ++i) {
        wanted.push_back({file.types[writer.below(file.types.size())], file.numbers[writer.below(file.numbers.size())]});
    }
    return wanted;
}

scan_outcome scan_path(const std::string& path, std::span<const wanted_series> wanted, record_sink sink,
                       scan_split_settings settings) {
    std::FILE* source = std::fopen(path.c_str(), "rb");
    EXPECT_NE(source, nullptr);
    const scan_outcome outcome = scan_source(source, path, wanted, sink, settings);
    std::fclose(source);
    return outcome;
}

// A file cut short and written anew while it is read (the simulation's
// next run) never gives the first part's records of one file and the
// second part's of the other: the pieces are checked against the file at
// the end, and a change drops them.
struct rewriting_sink {
    std::string noted;
    std::string path;
    std::string next_text;
    bool rewritten = false;
};

bool rewrite_at_first_record(void* context, const scan_record& record) {
    auto& sink = *static_cast<rewriting_sink*>(context);
    if (!sink.rewritten) {
        sink.rewritten = true;
        // The second thread reads its pieces meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        testing::write_file(sink.path, sink.next_text);
    }
    return note_record(&sink.noted, record);
}

TEST(SourceScan, AFileWrittenAnewWhileItIsReadGivesTheRecordsOfOneFile) {
    testing::scratch_folder folder;
    const std::string path = testing::utf8(folder / "run.trn");
    std::size_t changed = 0;
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        testing::simulation_writer old_run(seed);
        const testing::simulation_file old_file = old_run.write(400, 400, 0);
        testing::simulation_writer next_run(seed + 100);
        const testing::simulation_file next_file = next_run.write(500, 400, 0);
        const std::vector<wanted_series> wanted = {{old_file.types[0], old_file.numbers[0]}};
        testing::write_file(path, old_file.text);
        std::string old_records;
        scan_path(path, wanted, record_sink{note_record, &old_records}, scan_split_settings{UINT64_MAX, 0});
        rewriting_sink sink{{}, path, next_file.text};
        const scan_outcome outcome =
            scan_path(path, wanted, record_sink{rewrite_at_first_record, &sink}, scan_split_settings{0, 1u << 30, 4096});
        if (outcome.how == part_reading::changed) {
            ++changed;
        } else {
            // Read whole before the change.
            EXPECT_EQ(sink.noted, old_records) << seed << " " << static_cast<int>(outcome.how);
        }
    }
    EXPECT_GT(changed, 0u);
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
        const std::vector<wanted_series> wanted = random_wanted(writer, file);
        const auto scan = [&](scan_split_settings settings, std::string& noted) {
            return scan_path(path, wanted, record_sink{note_record, &noted}, settings);
        };
        std::string one_pass;
        const scan_outcome expected = scan(scan_split_settings{UINT64_MAX, 0}, one_pass);
        ASSERT_EQ(expected.how, part_reading::one_pass);
        records += static_cast<std::size_t>(std::count(one_pass.begin(), one_pass.end(), '\n'));
        // --threads 1: a file that two parts would read, in one pass.
        scan_split_settings one_thread{0, std::size_t{1} << 30};
        one_thread.threads = 1;
        std::string on_one_thread;
        ASSERT_EQ(scan(one_thread, on_one_thread).how, part_reading::one_pass);
        ASSERT_EQ(on_one_thread, one_pass) << "seed " << seed;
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

// A sink that waits at its first record, long enough for the second part
// to take most of the file in pieces while the first part stands.
struct waiting_sink {
    std::string noted;
    bool waited = false;
};

bool wait_then_note(void* context, const scan_record& record) {
    auto& sink = *static_cast<waiting_sink*>(context);
    if (!sink.waited) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sink.waited = true;
    return note_record(&sink.noted, record);
}

// Many pieces, the first part slowed: their records come after the first
// part's in the file's order, and a limit that a lower piece's records
// pass drops that piece alone (the first part reads through it) or, met in
// the last piece, all of them.
TEST(SourceScan, PiecesHandOnWhatOnePassHandsOn) {
    testing::scratch_folder folder;
    const std::string path = testing::utf8(folder / "pieces.trn");
    std::size_t many_pieces = 0;
    std::size_t stopped = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        testing::simulation_writer writer(seed);
        const testing::simulation_file file = writer.write(120 + writer.below(80), 60 + writer.below(120), 9);
        testing::write_file(folder / "pieces.trn", file.text);
        const std::vector<wanted_series> wanted = random_wanted(writer, file);
        const auto scan = [&](scan_split_settings settings, waiting_sink& sink) {
            return scan_path(path, wanted, record_sink{wait_then_note, &sink}, settings);
        };
        waiting_sink one_pass;
        one_pass.waited = true;
        const scan_outcome expected = scan(scan_split_settings{UINT64_MAX, 0, 0}, one_pass);
        for (const std::size_t limit : {std::size_t{1} << 30, std::size_t{20'000}, std::size_t{60'000}}) {
            waiting_sink pieces;
            const scan_outcome outcome = scan(scan_split_settings{0, limit, 4096}, pieces);
            many_pieces += outcome.pieces >= 3 ? 1 : 0;
            stopped += outcome.how == part_reading::second_part_stopped ? 1 : 0;
            ASSERT_EQ(pieces.noted, one_pass.noted) << "seed " << seed << " limit " << limit;
            ASSERT_EQ(outcome.has_record, expected.has_record) << "seed " << seed;
            ASSERT_EQ(outcome.type_blocks, expected.type_blocks) << "seed " << seed;
        }
    }
    EXPECT_GT(many_pieces, 10u);
    EXPECT_GT(stopped, 0u);
}

// A sink that waits at its first record before handing records on.
struct slowed_sink {
    record_sink sink;
    bool waited = false;
};

bool slowed_take(void* context, const scan_record& record) {
    auto& slow = *static_cast<slowed_sink*>(context);
    if (!slow.waited) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    slow.waited = true;
    return slow.sink.take(slow.sink.context, record);
}

// The table of `run` from the file at `path`, its second part's output
// failing at the end of the piece `failing_piece` (counted from 1; 0:
// none); with `slowed`, the first part waits at its first record.
std::string write_table(const std::string& path, const prepared_series& run, bool is_wide,
                        scan_split_settings settings, std::size_t failing_piece, bool slowed, scan_outcome& outcome) {
    std::FILE* source = std::fopen(path.c_str(), "rb");
    std::FILE* out = std::tmpfile();
    EXPECT_TRUE(source != nullptr && out != nullptr);
    table_writing writing;
    slowed_sink slow{start_table_writing(writing, table_form{is_wide}, out, run), !slowed};
    part_output parts = second_part_output(writing, run);
    std::atomic<std::size_t> ended{0};
    parts.end_part = [end = parts.end_part, &ended, failing_piece](std::size_t helper, std::size_t piece) {
        return end(helper, piece) && ++ended != failing_piece;
    };
    outcome = scan_source(source, path, scan_wanted(run), record_sink{slowed_take, &slow}, settings, &parts);
    EXPECT_TRUE(finish_table_writing(writing));
    const std::string text = testing::read_back(out);
    std::fclose(out);
    std::fclose(source);
    return text;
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
        for (const bool is_wide : {true, false}) {
            scan_outcome outcome;
            const std::string one_pass = write_table(path, run, is_wide, scan_split_settings{UINT64_MAX, 0}, 0, false, outcome);
            ASSERT_EQ(write_table(path, run, is_wide, scan_split_settings{0, 0}, 0, false, outcome), one_pass)
                << "seed " << seed << " " << is_wide;
            written_apart += outcome.how == part_reading::two_parts ? 1 : 0;
            EXPECT_NE(outcome.how, part_reading::second_part_stopped);
            ASSERT_EQ(write_table(path, run, is_wide, scan_split_settings{0, 0}, 1, false, outcome), one_pass)
                << "seed " << seed << " " << is_wide << ", its second part failed";
            EXPECT_NE(outcome.how, part_reading::two_parts);
            // Pieces written by several helpers side by side.
            scan_split_settings helpers{0, 0};
            helpers.threads = 4;
            ASSERT_EQ(write_table(path, run, is_wide, helpers, 0, false, outcome), one_pass)
                << "seed " << seed << " " << is_wide << ", 4 threads";
        }
    }
    EXPECT_GT(written_apart, 200u);
}

// Tables written in many pieces, the first part slowed: each piece's rows,
// from its own scratch file, follow the rows before them; when a lower
// piece's output fails, the first part writes its rows.
TEST(SourceScan, PiecesWriteTheTableOnePassWrites) {
    testing::scratch_folder folder;
    const std::string path = testing::utf8(folder / "pieces.trn");
    std::size_t many_pieces = 0;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        testing::simulation_writer writer(seed);
        const testing::simulation_file file = writer.write(120 + writer.below(80), 60 + writer.below(120), 9);
        testing::write_file(folder / "pieces.trn", file.text);
        const prepared_series run = testing::random_series(writer, file, 40);
        for (const bool is_wide : {true, false}) {
            scan_outcome outcome;
            const std::string one_pass = write_table(path, run, is_wide, scan_split_settings{UINT64_MAX, 0, 0}, 0, false, outcome);
            for (const std::size_t failing : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
                // One helper, and several writing pieces side by side (a
                // failing piece is then whichever ends as that one).
                for (const unsigned threads : {2u, 3u, 7u}) {
                    scan_split_settings settings{0, 0, 4096};
                    settings.threads = threads;
                    ASSERT_EQ(write_table(path, run, is_wide, settings, failing, true, outcome), one_pass)
                        << "seed " << seed << " " << is_wide << ", piece " << failing << " failed, " << threads
                        << " threads";
                    many_pieces += outcome.pieces >= 3 ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(many_pieces, 18u);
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
        refusing_sink sink{{}, left};
        how = scan_path(path, wanted, record_sink{take_until_refused, &sink}, settings).how;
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
