// The wide table and the long list against plain versions of themselves,
// built from the records of the same scan: on generated simulation files,
// with series in any order (so that records come in and out of the columns'
// order), given twice, and absent.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "extract/csv_record.hpp"
#include "support/memory_scan.hpp"
#include "support/run_program.hpp"
#include "support/simulation_files.hpp"
#include "support/table_series.hpp"
#include "table/output/table_output.hpp"
#include "table/output/text_buffer.hpp"
#include "table/output/value_text.hpp"

namespace korlix {
namespace {

using testing::memory_source;
using testing::read_memory;
using testing::simulation_writer;

struct kept_record {
    std::uint32_t series;
    std::string label;
    std::uint64_t label_pairs;
    std::string value;  // as korlix writes it, from the value's double
    scan_record as_scanned;  // its label views `label`, its decimal's digits `digits`
    std::string digits;
};

bool keep_record(void* context, const scan_record& record) {
    const std::string csv = [&] {
        char text[csv_record_max_chars];
        return std::string(text, format_csv_record(record.label, record_value(record), text));
    }();
    // The value as korlix writes it: after the label and its comma, without the line end.
    std::string digits;
    if (record.plain) digits.assign(record.decimal.whole, record.decimal.whole_count + 1 + record.decimal.decimals);
    static_cast<std::vector<kept_record>*>(context)->push_back(
        {record.series, std::string(record.label), record.label_pairs,
         csv.substr(record.label.size() + 1, csv.size() - record.label.size() - 2), record, std::move(digits)});
    return true;
}

std::string csv_cell(std::string_view text) {
    std::string cell;
    append_csv_cell(cell, text);
    return cell;
}

// The rows as the rule states them, one map of cells per row.
std::string reference_wide(const std::vector<kept_record>& records, std::size_t columns) {
    std::string out;
    std::map<std::uint32_t, std::string> row;
    std::string label;
    std::uint64_t pairs = 0;
    bool open = false;
    const auto write = [&] {
        out += csv_cell(label);
        for (std::uint32_t c = 0; c < columns; ++c) {
            out += ',';
            if (row.count(c) != 0) out += row[c];
        }
        out += "\n";
    };
    for (const kept_record& r : records) {
        if (!open || row.count(r.series) != 0 || r.label_pairs != pairs) {
            if (open) write();
            row.clear();
            label = r.label;
            pairs = r.label_pairs;
            open = true;
        }
        row[r.series] = r.value;
    }
    if (open) write();
    return out;
}

TEST(TableOutput, WideAndLongAgreeWithTheirPlainVersions) {
    std::size_t compared = 0;
    std::size_t late = 0;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        simulation_writer writer(seed);
        const testing::simulation_file file = writer.write(1 + writer.below(12), 1 + writer.below(60), 9);
        // Series in a random order, some given twice, some absent.
        const prepared_series run = testing::random_series(writer, file, 40);
        const std::vector<wanted_series> wanted = scan_wanted(run);
        std::vector<kept_record> records;
        {
            memory_source source{file.text};
            many_series_plan plan = plan_series(wanted);
            scan_transient(byte_source{read_memory, &source}, plan.plan(), plan.scratch(),
                           record_sink{keep_record, &records}, best_simd_level());
        }

        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        wide_table wide;
        wide.out = out;
        wide.series = &run;
        start_wide_table(wide, false);
        {
            memory_source source{file.text};
            many_series_plan plan = plan_series(wanted);
            scan_transient(byte_source{read_memory, &source}, plan.plan(), plan.scratch(),
                           wide_table_sink(wide), best_simd_level());
        }
        finish_wide_table(wide);
        for (std::size_t i = 1; i < records.size(); ++i) {
            late += records[i].label_pairs == records[i - 1].label_pairs && records[i].series < records[i - 1].series;
        }
        compared += records.size();
        EXPECT_EQ(testing::read_back(out), reference_wide(records, series_count(run))) << "seed " << seed;
        std::fclose(out);

        out = std::tmpfile();
        long_list list;
        list.out = out;
        start_long_list(list, run, false);
        for (const kept_record& r : records) {
            scan_record record = r.as_scanned;
            record.label = r.label;
            record.decimal.whole = r.digits.data();
            long_list_sink(list).take(&list, record);
        }
        finish_long_list(list);
        std::string expected;
        for (const kept_record& r : records) {
            expected += csv_cell(r.label) + "," + column_name(run, r.series) + "," + series_type_bytes(run, r.series) +
                        "," + std::to_string(run.list.series[r.series].number) + "," + r.value + "\n";
        }
        EXPECT_EQ(testing::read_back(out), expected) << "seed " << seed;
        std::fclose(out);
    }
    EXPECT_GT(compared, 10'000u);
    EXPECT_GT(late, 1'000u);  // records that come left of the last column written
}

// A cell is quoted when it holds a comma, a quote (doubled), a CR or an LF,
// and stands as it is otherwise; both ways of writing one agree.
TEST(CsvCells, QuotedOnlyWhenTheyMustBe) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"W12", "W12"},
        {"2024-05-01 13:30", "2024-05-01 13:30"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\nend", "\"line\nend\""},
        {"cr\r", "\"cr\r\""},
        {"S\xC3\xBC" "d-+*()!", "S\xC3\xBC" "d-+*()!"},
        {std::string(40, 'x') + ",", "\"" + std::string(40, 'x') + ",\""},
    };
    for (const auto& [text, cell] : cases) {
        std::string appended = "<";
        append_csv_cell(appended, text);
        EXPECT_EQ(appended, "<" + cell) << text;
        std::string put(csv_cell_chars(text), '?');
        put.resize(static_cast<std::size_t>(put_csv_cell(put.data(), text) - put.data()));
        EXPECT_EQ(put, cell) << text;
    }
    // Every length a word-wise look may meet, each byte that matters at each
    // place, beside bytes just above them and past ASCII.
    const auto reference_rule = [](const std::string& text) {
        if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
        std::string cell = "\"";
        for (const char c : text) cell += c == '"' ? std::string("\"\"") : std::string(1, c);
        return cell + "\"";
    };
    for (std::size_t size = 1; size <= 40; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            for (const char c : {',', '"', '\r', '\n', ' ', '-', '.', '\xFF', '\x80'}) {
                std::string text(size, '7');
                for (std::size_t i = 0; i < size; i += 3) text[i] = '\xC3';
                text[at] = c;
                std::string put(csv_cell_chars(text), '?');
                put.resize(static_cast<std::size_t>(put_csv_cell(put.data(), text) - put.data()));
                ASSERT_EQ(put, reference_rule(text)) << size << " " << at << " " << static_cast<int>(c);
            }
        }
    }
}

// A text put into a buffer (two pieces that may overlap, for the lengths
// cells mostly have): every length gives the text, and nothing past it is
// written.
TEST(TextBuffer, PutTextOfEveryLength) {
    const std::string source = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string out(48, '#');
        const char* const end = put_text(out.data() + 1, std::string_view(source).substr(3, length));
        EXPECT_EQ(static_cast<std::size_t>(end - out.data()), 1 + length);
        std::string expected(48, '#');
        expected.replace(1, length, source, 3, length);
        EXPECT_EQ(out, expected) << length;
    }
}

}  // namespace
}  // namespace korlix

namespace korlix {
namespace {

// Every digit: the text reads back as the very same double, over the whole
// range, subnormals and negative zero included; six decimals count the
// values they show as zero.
TEST(ValueText, EveryDigitReadsBackBitForBit) {
    std::mt19937_64 random(35);
    std::vector<double> values = {0.0, -0.0, 1.2e-7, 96.5, 5e-324, -5e-324, 2.2250738585072009e-308, 1e-300, 1e300,
                                  std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    for (int i = 0; i < 200'000; ++i) {
        // Uniform bit patterns span every exponent; those that are no number are left out.
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) values.push_back(value);
    }
    value_writer all{value_digits::all};
    for (const double value : values) {
        char text[value_max_chars];
        const std::size_t size = write_value(all, value, 0, text);
        double back = 1;
        const auto [end, error] = std::from_chars(text, text + size, back);
        ASSERT_TRUE(error == std::errc() && end == text + size) << std::string(text, size);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << std::string(text, size);
    }
    EXPECT_EQ(all.hidden, 0u);

    value_writer six{value_digits::six};
    const struct {
        double value;
        const char* text;
        std::uint64_t hidden;  // counted so far
    } cases[] = {{0.0, "0.000000", 0}, {-0.0, "-0.000000", 0}, {1.2e-7, "0.000000", 1}, {-4e-7, "-0.000000", 2},
                 {6e-7, "0.000001", 2},  {96.5, "96.500000", 2}};
    for (const auto& c : cases) {
        char text[value_max_chars];
        EXPECT_EQ(std::string(text, write_value(six, c.value, 7, text)), c.text);
        EXPECT_EQ(six.hidden, c.hidden) << c.text;
    }
    EXPECT_EQ(six.first_hidden_series, 7u);
}

}  // namespace
}  // namespace korlix
