// What --list reports about a file agrees with what the scan extracts from
// it: every number listed for a type gives at least one record and at most
// one per block, and a number in every block gives one record per block.
// Also the compact number set on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "extract/number_rules.hpp"
#include "extract/series_plan.hpp"
#include "support/memory_scan.hpp"
#include "support/run_program.hpp"
#include "support/simulation_files.hpp"
#include "extract/file_summary.hpp"
#include "timeaxis/time_axis.hpp"
#include "table/list/list_mode.hpp"
#include "extract/number_set.hpp"
#include "table/scan/source_summary.hpp"

namespace korlix {
namespace {

using testing::memory_source;
using testing::read_memory;
using testing::scan_series;

file_summary summarize(std::string_view text, std::size_t chunk = SIZE_MAX) {
    memory_source source{text, chunk};
    file_summary summary;
    summarize_transient(
        byte_source{read_memory, &source},
        [](std::string_view label, bool is_date) { return read_step_time(label, is_date).has_value(); }, summary);
    return summary;
}

std::size_t lines_in(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// Files with odd types (one that shares its first four characters with
// another, lower case, punctuation, a blank inside, traps that are date or
// time keywords), blocks without data lines, numbers repeated within a
// block, CR LF, lines past 2047 characters, and cuts anywhere. Node 1 opens
// every block that has data lines.
struct list_file_writer {
    std::mt19937_64 random;
    std::string text;
    bool crlf = false;

    std::size_t below(std::size_t n) { return static_cast<std::size_t>(random() % n); }

    void line(std::string_view content) {
        text += content;
        text += crlf || below(40) == 0 ? "\r\n" : "\n";
    }

    std::string pair(std::int32_t number, int width) {
        char field[64];
        std::snprintf(field, sizeof field, "%*d%10.4f", width, number, static_cast<double>(below(100000)) / 7.0);
        std::string text(field);
        if (below(30) == 0) text.replace(text.size() - 10, 10, "       n/a");
        return text;
    }

    std::string write() {
        static const char* const types[] = {"POTE", "POTENTIAL", "pote", "K-X!", "Ab C", "DATE", "ZEITX", "VELO"};
        const int width = below(3) == 0 ? 8 : 6;
        crlf = below(3) == 0;
        for (int i = 0; i < 6; ++i) line("header line " + std::to_string(i));
        line("NUM     " + std::to_string(width));
        const std::size_t steps = 2 + below(6);
        for (std::size_t step = 0; step < steps; ++step) {
            // Now and then a label that is a date or time keyword itself.
            if (below(2) == 0) {
                line("ZEIT");
                line(below(6) == 0 ? "DATUM" : std::to_string(step) + ".5");
            } else {
                line("DATUM");
                line(below(6) == 0 ? "ZEIT 1" : "2026-01-" + std::to_string(10 + step) + " 12:00");
            }
            for (const char* type : types) {
                if (below(4) == 0) continue;
                line(type);
                if (below(8) == 0) continue;  // a block without data lines
                const std::int32_t nodes = 1 + static_cast<std::int32_t>(below(40));
                std::string data;
                int pairs = 0;
                for (std::int32_t node = 1; node <= nodes; ++node) {
                    std::int32_t number = node;
                    if (node > 1 && below(15) == 0) number = 1 + static_cast<std::int32_t>(below(node));  // a repeat
                    if (node > 1 && below(20) == 0) number = node * 1000;                                // a gap
                    data += pair(number, width);
                    if (++pairs == 5 || node == nodes) {
                        if (below(60) == 0) data += std::string(2100, ' ');  // a line cut into two
                        line(data);
                        data.clear();
                        pairs = 0;
                    }
                }
            }
            if (below(10) == 0) line(std::string(2500, 'x'));
        }
        if (below(3) == 0) text.resize(below(text.size()));
        return text;
    }
};

TEST(List, AgreesWithTheScanOnGeneratedFiles) {
    std::size_t compared = 0;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        list_file_writer writer{std::mt19937_64(seed), {}, false};
        const std::string text = writer.write();
        const file_summary summary = summarize(text, 1 + seed * 97 % 5000);
        const std::size_t lines = lines_in(text) + (text.empty() || text.ends_with('\n') ? 0 : 1);
        EXPECT_EQ(summary.header.size(), std::min<std::size_t>(7, lines));
        for (const type_summary& type : summary.types) {
            // Data lines before any block (after a time keyword that took a
            // data line as its time) open blocks of their own first four
            // characters, which a scan keeps apart: not compared here.
            if (!key_is_usable(type.key) || needs_own_state(type.key)) continue;
            std::vector<wanted_series> wanted;
            for_each_number(type.numbers, [&](std::int32_t number) { wanted.push_back({type.key, number}); });
            ASSERT_EQ(wanted.size(), type.numbers.count);
            const std::vector<std::string> records = scan_series(text, wanted);
            compared += wanted.size();
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                const std::size_t count = lines_in(records[i]) + (records[i].ends_with('\n') ? 0 : !records[i].empty());
                EXPECT_GE(count, 1u) << "seed " << seed << " " << type.key << ":" << wanted[i].number;
                EXPECT_LE(count, type.blocks) << "seed " << seed << " " << type.key << ":" << wanted[i].number;
                if (wanted[i].number == 1) {
                    EXPECT_EQ(count, type.blocks) << "seed " << seed << " " << type.key;
                }
            }
        }
        // The types the scan finds: each listed once, under its key.
        std::set<std::string> keys;
        for (const type_summary& type : summary.types) EXPECT_TRUE(keys.insert(type.key).second) << type.key;
        EXPECT_EQ(keys.count("ZEIT"), 0u);
        EXPECT_EQ(keys.count("POTENTIAL"), 0u);
    }
    EXPECT_GT(compared, 20'000u);
}

// The lowest and highest value of a type are those of its values, also
// when blocks of many lines, read many at a time, change the decimals of
// their values from one run of lines to the next, or the width of their
// digits, or their signs; and fields of asterisks among them are counted.
TEST(List, ExtremesOverLongBlocksOfChangingDecimals) {
    std::mt19937_64 random(3);
    for (int round = 0; round < 20; ++round) {
        std::string text = "a\nb\nc\nd\ne\nf\nNUM     6\n";
        double lowest = 0;
        double highest = 0;
        bool any = false;
        std::uint64_t starred = 0;  // fields of asterisks: no number
        for (int step = 0; step < 3; ++step) {
            text += "ZEIT\n" + std::to_string(step) + ".0\nPOTE\n";
            int decimals = 4;
            int scale = 3;
            for (int line = 0; line < 600; ++line) {
                if (random() % 40 == 0) {
                    // At most nine characters: a blank before each value.
                    scale = static_cast<int>(random() % 4);
                    decimals = static_cast<int>(random() % static_cast<unsigned>(2 + scale));
                }
                for (int pair = 0; pair < 5; ++pair) {
                    char field[64];
                    if (random() % 25 == 0) {
                        std::snprintf(field, sizeof field, "%6d**********", line * 5 + pair + 1);
                        text += field;
                        ++starred;
                        continue;
                    }
                    const double value = (static_cast<double>(random() % 200'001) - 100'000.0) / std::pow(10.0, scale);
                    std::snprintf(field, sizeof field, "%6d%10.*f", line * 5 + pair + 1, decimals, value);
                    text += field;
                    const double written = *read_floating_point(std::string_view(field + 6));
                    lowest = any ? std::min(lowest, written) : written;
                    highest = any ? std::max(highest, written) : written;
                    any = true;
                }
                text += '\n';
            }
        }
        const file_summary summary = summarize(text);
        ASSERT_EQ(summary.types.size(), 1u);
        EXPECT_EQ(summary.types[0].lowest_value, lowest) << "round " << round;
        EXPECT_EQ(summary.types[0].highest_value, highest) << "round " << round;
        EXPECT_EQ(summary.types[0].numbers.count, 3000u);
        EXPECT_EQ(summary.types[0].no_value, starred) << "round " << round;
    }
}

// Lines of one shape are held to the extremes a column at a time, as bounds
// on their digits: a value just past an extreme of more decimals than its
// own, the bound itself, and a column without numbers in every line.
TEST(List, ValuesOfOneShapeAgainstExtremesOfMoreDecimals) {
    struct Case {
        const char* name;
        const char* extremes[2];  // the block's first line, four decimals
        double low, high;         // of the values of the lines after it, two decimals
        const char* odd;          // one of those values, at line 150
        bool stars;               // pair 3 of every line after the first without a number
        double lowest, highest;
    };
    const Case cases[] = {
        {"a value a little below a positive lowest", {"1.2345", "9.8765"}, 2.0, 9.0, "1.23", false, 1.23, 9.8765},
        {"a value a little above a negative highest", {"-9.8765", "-1.2345"}, -9.0, -2.0, "-1.23", false, -9.8765, -1.23},
        {"a value a little above a positive highest", {"1.2345", "9.8765"}, 2.0, 9.0, "9.88", false, 1.2345, 9.88},
        {"a value a little below a negative lowest", {"-9.8765", "-1.2345"}, -9.0, -2.0, "-9.88", false, -9.88, -1.2345},
        {"a value on the lowest", {"1.2300", "9.8765"}, 2.0, 9.0, "1.23", false, 1.23, 9.8765},
        {"within, a column of asterisks", {"1.2345", "9.8765"}, 2.0, 9.0, "5.00", true, 1.2345, 9.8765},
    };
    std::mt19937_64 random(27);
    for (const Case& c : cases) {
        std::string text = "a\nb\nc\nd\ne\nf\nNUM     6\nZEIT\n0.0\nPOTE\n";
        char field[128];
        std::snprintf(field, sizeof field, "%6d%10s%6d%10s%6d%10s%6d%10s%6d%10s\n", 1, c.extremes[0], 2, c.extremes[1], 3,
                      c.extremes[0], 4, c.extremes[1], 5, c.extremes[0]);
        text += field;
        std::uint64_t starred = 0;
        for (int line = 1; line < 400; ++line) {
            for (int pair = 0; pair < 5; ++pair) {
                const int number = line * 5 + pair + 1;
                if (c.stars && pair == 2) {
                    std::snprintf(field, sizeof field, "%6d**********", number);
                    ++starred;
                } else if (line == 150 && pair == 1) {
                    std::snprintf(field, sizeof field, "%6d%10s", number, c.odd);
                } else {
                    const double value = c.low + static_cast<double>(random() % 1000) / 999.0 * (c.high - c.low);
                    std::snprintf(field, sizeof field, "%6d%10.2f", number, value);
                }
                text += field;
            }
            text += '\n';
        }
        const file_summary summary = summarize(text);
        ASSERT_EQ(summary.types.size(), 1u) << c.name;
        EXPECT_EQ(summary.types[0].lowest_value, c.lowest) << c.name;
        EXPECT_EQ(summary.types[0].highest_value, c.highest) << c.name;
        EXPECT_EQ(summary.types[0].no_value, starred) << c.name;
        EXPECT_EQ(summary.types[0].numbers.count, 2000u) << c.name;
    }
}

// The JSON report of the file at `path` read with `settings`, and how it
// was read.
part_reading report_in_parts(const std::string& path, summary_split_settings settings, std::string& report) {
    std::FILE* source = std::fopen(path.c_str(), "rb");
    if (source == nullptr) return part_reading::changed;
    file_summary summary;
    source_reading reading;
    const part_reading how = summarize_source(source, path, reading, summary, settings);
    end_source_reading(reading);
    std::fclose(source);
    report = list_report(summary, path, list_format::json);
    return how;
}

// A file read in two parts side by side reports what one pass reports,
// whether the second part is read whole or stops at its limit and the first
// reads on.
TEST(List, TwoPartsReportWhatOnePassReports) {
    testing::scratch_folder folder;
    const std::string path = testing::utf8(folder / "two.trn");
    std::size_t whole = 0;
    std::size_t stopped = 0;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        list_file_writer writer{std::mt19937_64(seed), {}, false};
        std::string text = writer.write();
        // Steps of several blocks each, so that the middle is seldom near a pair.
        if (seed % 3 == 0) text += writer.write();
        testing::write_file(folder / "two.trn", text);
        const std::string one_pass = list_report(summarize(text), path, list_format::json);
        for (const std::size_t limit : {std::size_t{0}, std::size_t{1}}) {
            // One helper, and several taking pieces side by side.
            for (const unsigned threads : {2u, 3u, 7u}) {
                std::string report;
                const part_reading how = report_in_parts(path, summary_split_settings{0, limit, 64, threads}, report);
                whole += how == part_reading::two_parts ? 1 : 0;
                stopped += how == part_reading::second_part_stopped ? 1 : 0;
                ASSERT_EQ(report, one_pass) << "seed " << seed << " limit " << limit << " threads " << threads;
            }
        }
    }
    EXPECT_GT(whole, 200u);
    EXPECT_GT(stopped, 100u);
}

// A file of many steps, read in many pieces as the two parts meet, reports
// what one pass reports: each piece joins those after it in the file's order.
TEST(List, PiecesReportWhatOnePassReports) {
    testing::scratch_folder folder;
    const std::string path = testing::utf8(folder / "pieces.trn");
    std::size_t pieces_read = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        testing::simulation_writer writer(seed);
        const std::string text = writer.write(200 + writer.below(100), 150 + writer.below(150), 9).text;
        testing::write_file(folder / "pieces.trn", text);
        const std::string one_pass = list_report(summarize(text), path, list_format::json);
        for (const std::size_t limit : {std::size_t{0}, std::size_t{4096}}) {
            for (const unsigned threads : {2u, 3u, 7u}) {
                std::string report;
                const part_reading how =
                    report_in_parts(path, summary_split_settings{0, limit, 4096, threads}, report);
                pieces_read += how == part_reading::two_parts ? 1 : 0;
                ASSERT_EQ(report, one_pass) << "seed " << seed << " limit " << limit << " threads " << threads;
            }
        }
    }
    EXPECT_EQ(pieces_read, 24u);  // every run without a limit
}

TEST(List, CountsWhatAFileHolds) {
    const std::string text =
        "a\nb\nc\nd\ne\nf\nNUM     6\n"
        "DATUM\n2026-12-01 08:00\n"
        "POTE [m]\n     1       1.5     2       n/a     1       9.5\n     7      -2.5\n"
        "KONZ\n"
        "POTENTIAL\n     9       3.0\n"
        "ZEIT\nsoon\n"
        "KONZ\n     4       0.1\n";
    const file_summary s = summarize(text);
    EXPECT_EQ(s.bytes, text.size());
    EXPECT_EQ(s.lines, 19u);
    EXPECT_EQ(s.number_width, 6);
    EXPECT_EQ(s.date_pairs, 1u);
    EXPECT_EQ(s.time_pairs, 1u);
    EXPECT_EQ(s.first_label, "2026-12-01 08:00");
    EXPECT_EQ(s.last_label, "");
    EXPECT_EQ(s.odd_labels, 1u);
    ASSERT_EQ(s.types.size(), 2u);
    const type_summary& pote = s.types[0];
    EXPECT_EQ(pote.key, "POTE");
    EXPECT_EQ(pote.first_line, "POTE [m]");
    EXPECT_EQ(pote.blocks, 2u);  // POTENTIAL is POTE
    EXPECT_EQ(pote.data_lines, 3u);
    EXPECT_EQ(pote.numbers.count, 4u);
    EXPECT_EQ(pote.repeats, 1u);
    EXPECT_EQ(pote.no_value, 1u);
    EXPECT_EQ(pote.lowest_value, -2.5);
    EXPECT_EQ(pote.highest_value, 9.5);
    const type_summary& konz = s.types[1];
    EXPECT_EQ(konz.blocks, 1u);  // the first KONZ line has no data line
    EXPECT_EQ(lowest_number(konz.numbers), 4);
}

TEST(NumberSet, DenseScatteredAndNegative) {
    number_set set;
    std::set<std::int32_t> expected;
    std::mt19937_64 random(7);
    for (std::int32_t n = -100; n < 80'000; ++n) {
        if (n % 3 != 0) expected.insert(n), add_number(set, n, 1);
    }
    for (int i = 0; i < 20'000; ++i) {
        const auto n = static_cast<std::int32_t>(random());
        EXPECT_EQ(add_number(set, n, 1).is_new, expected.insert(n).second);
    }
    for (const std::int32_t n : {INT32_MIN, INT32_MAX, 0}) EXPECT_EQ(add_number(set, n, 1).is_new, expected.insert(n).second);
    EXPECT_EQ(set.count, expected.size());
    EXPECT_EQ(lowest_number(set), *expected.begin());
    EXPECT_EQ(highest_number(set), *expected.rbegin());
    std::vector<std::int32_t> listed;
    for_each_number(set, [&](std::int32_t n) { listed.push_back(n); });
    EXPECT_TRUE(std::equal(listed.begin(), listed.end(), expected.begin(), expected.end()));
    EXPECT_TRUE(has_number(set, 19'999));
    EXPECT_FALSE(has_number(set, 3));

    // Stamps: met before in this block, in lists and in bitmaps alike.
    for (const std::int32_t n : {1, 70'000, 1'000'000'007}) {
        add_number(set, n, 7);
        EXPECT_TRUE(add_number(set, n, 7).met_before) << n;
        EXPECT_FALSE(add_number(set, n, 8).met_before) << n;
    }
    clear_stamps(set);
    EXPECT_FALSE(add_number(set, 70'000, 8).met_before);
}

// A line's numbers added at once count the numbers met before in their
// block as one at a time would: blocks that rise, then meet a number again,
// fall back, take numbers one at a time in between, or leave the chunk.
TEST(NumberSet, ALineAtATimeCountsRepeatsAsOneAtATime) {
    number_set lines;
    number_set single;
    std::mt19937_64 random(11);
    std::uint64_t repeats = 0;
    // 60,000 numbers a block: a chunk turns into a bitmap within a block,
    // and new numbers go on into it.
    for (std::uint16_t stamp = 1; stamp <= 12; ++stamp) {
        const std::int32_t start = static_cast<std::int32_t>(random() % 8) * 40'000;
        std::int32_t next = start;
        for (int line = 0; line < 20'000; ++line) {
            std::int32_t numbers[5];
            const int count = 1 + static_cast<int>(random() % 5);
            for (int i = 0; i < count; ++i) {
                const auto roll = random() % 3'000;
                // Now and then the walk goes back too, over numbers met.
                if (roll == 2) next = std::max(start, next - static_cast<std::int32_t>(random() % 50));
                numbers[i] = roll == 0 ? start + static_cast<std::int32_t>(random() % static_cast<std::uint64_t>(next - start + 1))  // back
                             : roll == 1 ? static_cast<std::int32_t>(random())          // far away
                                         : next++;
            }
            int expected = 0;
            if (random() % 50 == 0) {
                // A run at once, across words of the bits: taken only when
                // every number of it is new to the block, as one at a time
                // finds; otherwise nothing changes.
                const auto length = static_cast<std::uint32_t>(1 + random() % 200);
                const std::int32_t first = random() % 4 == 0 ? next - 3 : next;
                const std::uint64_t before = lines.count;
                if (!add_rising_run(lines, first, length, stamp)) {
                    ASSERT_EQ(lines.count, before);
                    continue;
                }
                for (std::uint32_t i = 0; i < length; ++i) {
                    ASSERT_FALSE(add_number(single, first + static_cast<std::int32_t>(i), stamp).met_before) << first + i;
                    ASSERT_TRUE(has_number(lines, first + static_cast<std::int32_t>(i)));
                }
                ASSERT_EQ(lines.count, single.count);
                next = std::max(next, first + static_cast<std::int32_t>(length));
                continue;
            }
            if (random() % 300 == 0) {
                // One at a time into both, between lines.
                const bool met = add_number(lines, numbers[0], stamp).met_before;
                ASSERT_EQ(met, add_number(single, numbers[0], stamp).met_before);
                continue;
            }
            for (int i = 0; i < count; ++i) expected += add_number(single, numbers[i], stamp).met_before ? 1 : 0;
            ASSERT_EQ(add_numbers_met(lines, numbers, count, stamp), expected) << "block " << stamp << " line " << line;
            for (int i = 0; i < count; ++i) ASSERT_TRUE(has_number(lines, numbers[i])) << numbers[i];
            repeats += static_cast<std::uint64_t>(expected);
        }
    }
    EXPECT_EQ(lines.count, single.count);

    // Lines of five running on through a chunk that turns into a bitmap,
    // across the words of its bits.
    number_set run;
    for (std::int32_t first = 0; first < 40'000; first += 5) {
        const std::int32_t numbers[5] = {first, first + 1, first + 2, first + 3, first + 4};
        ASSERT_EQ(add_numbers_met(run, numbers, 5, 1), 0);
    }
    EXPECT_EQ(run.count, 40'000u);
    for (std::int32_t n = 0; n < 40'000; ++n) ASSERT_TRUE(has_number(run, n)) << n;
    std::vector<std::int32_t> listed[2];
    for_each_number(lines, [&](std::int32_t n) { listed[0].push_back(n); });
    for_each_number(single, [&](std::int32_t n) { listed[1].push_back(n); });
    EXPECT_TRUE(listed[0] == listed[1]);
    EXPECT_GT(repeats, 100u);
}

}  // namespace
}  // namespace korlix
