// Data lines read whole agree with the number rules, pair by pair, on every
// instruction set that reads them; lines they cannot read are left to the
// rules.
#include "extract/bulk_paths.hpp"
#include "extract/line_reader.hpp"
#include "extract/number_fields.hpp"
#include "extract/number_rules.hpp"
#include "extract/regular_data_line.hpp"
#include "support/memory_scan.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace korlix {
namespace {

// A line as the line reader holds it: readable bytes before it, and at
// least 128 after its start.
struct held_line {
    std::vector<char> bytes;
    const char* line = nullptr;
    std::size_t line_end = 0;
};

held_line hold(const std::string& text_with_line_end) {
    held_line held;
    held.bytes.assign(64 + text_with_line_end.size() + 128, '\0');
    std::memset(held.bytes.data(), '\n', 64);
    std::memcpy(held.bytes.data() + 64, text_with_line_end.data(), text_with_line_end.size());
    held.line = held.bytes.data() + 64;
    held.line_end = text_with_line_end.size() - 1;
    return held;
}

std::vector<const bulk_paths*> readers() {
    std::vector<const bulk_paths*> found;
    for (const simd_level level : testing::supported_levels()) {
        const bulk_paths& paths = bulk_paths_for(level);
        if (paths.read_regular_data_line != nullptr) found.push_back(&paths);
    }
    return found;
}

// What the reader found in `text` (the line, its line end last) is what the
// number rules find: a data line, each pair's number and value, and after
// fewer than five pairs a number field without a number.
void expect_as_the_rules_read(const held_line& held, std::int64_t width, const regular_data_line& read) {
    const std::string_view view(held.line, held.line_end + 1);
    const std::string text(view);
    ASSERT_TRUE(read_whole_number(view).has_value()) << text;
    const std::int64_t pair_width = width + value_field_width;
    for (int pair = 0; pair < read.pairs; ++pair) {
        const std::int64_t first = pair * pair_width;
        ASSERT_EQ(read_number_field(view, first, width), read.numbers[pair]) << text << " pair " << pair;
        const std::string_view field = columns(view, first + width, static_cast<std::int64_t>(view.size()));
        if (!has_number(read.pair[pair])) {
            // A field of asterisks: the rules read no number from it.
            ASSERT_FALSE(read_any_floating_point(field).has_value()) << text << " pair " << pair;
            plain_decimal none;
            ASSERT_FALSE(read_plain_decimal(field, none)) << text << " pair " << pair;
            continue;
        }
        plain_decimal expected;
        ASSERT_TRUE(read_plain_decimal(columns(view, first + width, static_cast<std::int64_t>(view.size())), expected))
            << text << " pair " << pair;
        const plain_decimal got = regular_pair_value(held.line + first + width, read.pair[pair]);
        ASSERT_EQ(plain_decimal_value(got), plain_decimal_value(expected)) << text << " pair " << pair;
        ASSERT_EQ(got.digits, expected.digits) << text << " pair " << pair;
        ASSERT_EQ(got.decimals, expected.decimals) << text << " pair " << pair;
        ASSERT_EQ(got.negative, expected.negative) << text << " pair " << pair;
        ASSERT_EQ(got.whole, expected.whole) << text << " pair " << pair;
        ASSERT_EQ(got.whole_count, expected.whole_count) << text << " pair " << pair;
    }
    if (read.pairs < pairs_per_data_line) {
        ASSERT_FALSE(read_number_field(view, read.pairs * pair_width, width).has_value()) << text;
    }
}

int read_whole(const bulk_paths& paths, const held_line& held, std::int64_t width, regular_line_shape& shape,
               regular_data_line& read) {
    const field_layout layout = make_field_layout(static_cast<std::size_t>(width));
    const int pairs = paths.read_regular_data_line(held.line, held.line_end, layout, shape, read);
    EXPECT_EQ(read.pairs, pairs);
    return pairs;
}

TEST(RegularDataLine, ReadsLinesAsSimulationsWriteThem) {
    struct Case {
        std::string text;
        std::int64_t width;
        int pairs;  // 0: left to the number rules
    };
    const Case cases[] = {
        {"     1 -176.1662     2 -176.1652     3 -176.1642     4 -176.1632     5 -176.1622\n", 6, 5},
        {" 49996   12.5000 49997    0.0000 49998   -0.0001 49999  999.9999 50000 1234567.8\n", 6, 5},
        {"     7      96.5\n", 6, 1},
        {"     7      96.5     8    -95.25\n", 6, 2},
        {"     1 -176.1662     2 -176.1652     3 -176.1642     4 -176.1632     5 -176.1622   trailing\n", 6, 5},
        {"     1  12345678     2-1234567.8\n", 6, 2},       // integers of up to eight digits
        {"  0007  0012.500\n", 6, 1},                       // leading zeros
        {"       7 -176.1662       8 -176.1652\n", 8, 2},
        {"  7  1.500000\n", 3, 1},
        // Values whose digits begin in the field's first columns.
        {"     1 -1234.567     2 1234.5678     3-123456.78     4 -12345678     5         0\n", 6, 5},
        {"     1 -176.1662     2 -176.1652     3 -176.1642     4 -176.1632     5 -176.1622trailing\n", 6, 0},
        {"     1 -176.1662     2 -176.1652     3\n", 6, 0},   // the line ends within a pair
        {"     1 -176.1662            96.5\n", 6, 0},      // a blank number field
        {"     1**********     2    -0.125\n", 6, 2},         // a value too wide: asterisks, no number
        {"     1**********     2**********\n", 6, 2},
        {"     1 *********     2    -0.125\n", 6, 0},         // asterisks that do not fill the field
        {"     1*****.****\n", 6, 0},
        {"     1  1.5e+003\n", 6, 0},                          // an exponent
        {"     1  +176.166\n", 6, 0},                          // a plus sign
        {"     1   1.2.3.4\n", 6, 0},                          // two points
        {"     1   -1.5   \n", 6, 0},                          // blanks after the value
        {"     1       15.\n", 6, 0},                          // no decimal after the point
        {"     1        .5\n", 6, 0},                          // no digit before it
        {"     1 123456789\n", 6, 0},                          // nine digits without a point
        {"     1-123456789\n", 6, 0},                          // and with a sign
        {"     1    96-5.5\n", 6, 0},                          // a sign after a digit
        {"     1     --5.5\n", 6, 0},                          // two signs
        {"     1    -96.5-\n", 6, 0},                          // a sign in the last column
        {"     1     96.5-     2      96.5\n", 6, 0},
        {"     1 -176.1662123456 -176.1652\n", 6, 0},          // the value runs into the next field
        {"   1 2      96.5\n", 6, 0},                          // a blank within the number field
        {"    -1      96.5\n", 6, 0},                          // a negative number
        {"     1\t     96.5\n", 6, 0},                         // a tab
        {std::string("     1      96.5") + '\0' + "    2      96.5\n", 6, 0},
    };
    for (const bulk_paths* paths : readers()) {
        for (const Case& c : cases) {
            // A fresh shape, then the one the line left (or none).
            regular_line_shape shape;
            const held_line held = hold(c.text);
            for (int time = 0; time < 2; ++time) {
                regular_data_line read;
                ASSERT_EQ(read_whole(*paths, held, c.width, shape, read), c.pairs) << c.text;
                if (c.pairs != 0) expect_as_the_rules_read(held, c.width, read);
            }
        }
    }
}

// Lines built as simulations write them, then changed at a few columns;
// each followed by lines of the same shape (blanks, signs and points in the
// same columns) with other digits, some of them changed too. Each reader
// keeps a shape per width, as a scan keeps one over a file.
TEST(RegularDataLine, AgreesWithTheNumberRules) {
    std::mt19937_64 random(2031);
    // With its NUL: a literal's view would end there.
    static constexpr char alphabet_bytes[] = "    0123456789-.+eE\t\0x*";
    const std::string_view alphabet(alphabet_bytes, sizeof alphabet_bytes - 1);
    const std::string_view not_digits = "x+eE\t";
    const std::vector<const bulk_paths*> paths = readers();
    std::vector<regular_line_shape> shapes(paths.size() * (widest_bulk_field + 1));
    std::size_t whole = 0;
    for (int round = 0; round < 100000; ++round) {
        const auto width = static_cast<std::int64_t>(1 + random() % 8);
        std::string text;
        const int pairs = 1 + static_cast<int>(random() % 5);
        for (int pair = 0; pair < pairs; ++pair) {
            const auto digits = 1 + random() % static_cast<std::uint64_t>(width);
            std::string number;
            for (std::uint64_t i = 0; i < digits; ++i) number += static_cast<char>('0' + random() % 10);
            text += std::string(static_cast<std::size_t>(width) - number.size(), ' ') + number;
            std::string value = random() % 3 == 0 ? "-" : "";
            const auto before = 1 + random() % 4;
            const auto after = random() % 5;
            for (std::uint64_t i = 0; i < before; ++i) value += static_cast<char>('0' + random() % 10);
            if (after != 0 || random() % 4 == 0) value += '.';
            for (std::uint64_t i = 0; i < after; ++i) value += static_cast<char>('0' + random() % 10);
            // Now and then a value too wide for its field: asterisks.
            if (random() % 12 == 0) value = std::string(value_field_width, '*');
            text += std::string(value_field_width - static_cast<std::int64_t>(value.size()), ' ') + value;
        }
        if (random() % 8 == 0) text += random() % 2 == 0 ? " tail" : "7";
        for (auto changes = random() % 3; changes != 0; --changes) {
            text[random() % text.size()] = alphabet[random() % alphabet.size()];
        }
        for (auto lines = 1 + random() % 4; lines != 0; --lines) {
            const held_line held = hold(text + '\n');
            for (std::size_t r = 0; r < paths.size(); ++r) {
                regular_data_line read;
                regular_line_shape& shape = shapes[r * (widest_bulk_field + 1) + static_cast<std::size_t>(width)];
                if (read_whole(*paths[r], held, width, shape, read) == 0) continue;
                ++whole;
                expect_as_the_rules_read(held, width, read);
                if (::testing::Test::HasFatalFailure()) return;
            }
            // The next line: other digits in the same columns, now and then
            // one of them something else.
            for (char& c : text) {
                if (is_digit(c)) c = static_cast<char>('0' + random() % 10);
            }
            if (random() % 4 == 0) {
                char& c = text[random() % text.size()];
                if (is_digit(c)) c = not_digits[random() % not_digits.size()];
            }
        }
    }
    if (!paths.empty()) {
        EXPECT_GT(whole, 50000u * paths.size());
    }
}

// What reading whole gave for a line: its text, then its pairs or "rules".
std::string as_read(std::string_view line, const regular_data_line& read, int pairs) {
    std::string text(line);
    if (pairs == 0) return text + "rules";
    for (int pair = 0; pair < pairs; ++pair) {
        text += ' ';
        text += std::to_string(read.numbers[pair]);
        text += ':';
        text += std::to_string(read.pair[pair].digits);
        text += '/';
        text += std::to_string(read.pair[pair].decimals);
        if (read.pair[pair].negative) text += '-';
    }
    return text;
}

// Every line of `text` as read_regular_data_line reads it, handed out by a
// line reader; `many`: after each line read whole, those that follow read
// many at a time (counted in `in_batches`).
std::vector<std::string> read_lines(const bulk_paths& paths, const std::string& text, const field_layout& layout,
                                    bool many, std::size_t& in_batches) {
    std::vector<std::string> lines;
    testing::memory_source source{text, 5000};
    auto reader = std::make_unique<line_reader>();
    start_reading(*reader, byte_source{testing::read_memory, &source});
    regular_line_shape shape{};
    regular_data_line read;
    std::string_view line;
    while (next_line(*reader, line)) {
        const int pairs = line.ends_with('\n') ? paths.read_regular_data_line(line.data(), line.size() - 1, layout, shape, read) : 0;
        lines.push_back(as_read(line, read, pairs));
        if (pairs == 0 || !many) continue;
        constexpr std::size_t most = 7;
        regular_data_line batch[most];
        for (std::size_t count = most; count == most;) {
            const char* const first = reader->block + reader->begin;
            const std::size_t line_bytes = shape.line_end + 1;
            count = paths.read_regular_data_lines(*reader, layout, shape, batch, most);
            for (std::size_t i = 0; i < count; ++i) {
                lines.push_back(as_read(std::string_view(first + i * line_bytes, line_bytes), batch[i], batch[i].pairs));
            }
            in_batches += count;
        }
    }
    return lines;
}

// Lines read many at a time from the line reader's buffer are the lines,
// read as one at a time: runs of lines of one shape and length, broken by
// other lengths, spoiled lines, CR LF, and reads that end mid-line.
TEST(RegularDataLine, ManyAtATimeReadAsOneAtATime) {
    std::mt19937_64 random(77);
    for (const std::int64_t width : {6, 8, 4}) {
        const field_layout layout = make_field_layout(static_cast<std::size_t>(width));
        std::string text;
        for (int line = 0; line < 20000; ++line) {
            const int pairs = random() % 20 == 0 ? 1 + static_cast<int>(random() % 4) : 5;
            for (int pair = 0; pair < pairs; ++pair) {
                // A blank before each number, as values must not run into it.
                const std::string number = std::to_string((line * 5 + pair) % (width == 4 ? 999 : 99999) + 1);
                text += std::string(static_cast<std::size_t>(width) - number.size(), ' ') + number;
                std::string value = random() % 2 == 0 ? "-" : "";
                value += std::to_string(random() % (random() % 8 == 0 ? 1000 : 100));
                value += '.';
                value += std::to_string(1000 + random() % 9000);
                text += std::string(value_field_width - static_cast<std::int64_t>(value.size()), ' ') + value;
            }
            if (random() % 50 == 0) text[text.size() - 1 - random() % 20] = "x+e \t"[random() % 5];
            text += random() % 100 == 0 ? "\r\n" : "\n";
        }
        for (const bulk_paths* paths : readers()) {
            std::size_t in_batches = 0;
            const std::vector<std::string> single = read_lines(*paths, text, layout, false, in_batches);
            const std::vector<std::string> many = read_lines(*paths, text, layout, true, in_batches);
            ASSERT_EQ(many.size(), single.size()) << "width " << width;
            for (std::size_t i = 0; i < many.size(); ++i) ASSERT_EQ(many[i], single[i]) << "width " << width << " line " << i;
            EXPECT_GT(in_batches, 15000u) << "width " << width;
        }
    }
}

}  // namespace
}  // namespace korlix
