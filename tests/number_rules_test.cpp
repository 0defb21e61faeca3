#include "extract/number_rules.hpp"
#include "extract/number_fields.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace korlix {
namespace {

constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

TEST(WholeNumber, FollowsTheRule) {
    struct Case {
        std::string_view text;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"abc", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"- 5", std::nullopt},
        {"+-5", std::nullopt},
        {"42", 42},
        {"007", 7},
        {"+5", 5},
        {"-17abc", -17},
        {" \t\n\r\v\f25003 1.0", 25003},
        {"1 2", 1},
        {"12.9", 12},
        {"2147483647", int32_max},
        {"2147483648", int32_max},
        {"-2147483648", int32_min},
        {"-2147483649", int32_min},
        {"99999999999999999999999999", int32_max},
        {"-99999999999999999999999999", int32_min},
        {"00000000000000000000000012", 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_whole_number(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(WholeNumber, StopsAtTheEndOfItsView) {
    // A number field is confined to its columns: the digits beyond stay out.
    const std::string_view line = "  123456789";
    EXPECT_EQ(read_whole_number(line.substr(0, 6)), 1234);
    EXPECT_EQ(read_whole_number(line.substr(0, 2)), std::nullopt);
}

// The text written; written again with the value it shows, which must be
// the text read back (strtod reads exactly), bit for bit.
std::string fixed(double value) {
    char text[fixed_point_max_chars];
    const std::string written(text, write_fixed_point(value, text));
    double shown = 0;
    EXPECT_EQ(std::string(text, write_fixed_point(value, text, shown)), written);
    const double read_back = std::strtod(written.c_str(), nullptr);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(shown), std::bit_cast<std::uint64_t>(read_back)) << written;
    return written;
}

TEST(FloatingPoint, FollowsTheRule) {
    struct Case {
        std::string_view text;
        std::optional<double> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"", std::nullopt},
        {"  ", std::nullopt},
        {".", std::nullopt},
        {"-.", std::nullopt},
        {"e5", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"-infinity", std::nullopt},
        {"0.5", 0.5},
        {"  -176.1672", -176.1672},
        {"+2.5", 2.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"1e3", 1000.0},
        {"1E+3", 1000.0},
        {"25e-1", 2.5},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1ex", 1.0},
        {"1.5.5", 1.5},
        {"0x1p3", 0.0},
        {"12.345    25004", 12.345},
        {"\n\t 7", 7.0},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e99999999999999999999", inf},
        {"0e99999999999999999999", 0.0},
        {"1e-400", 0.0},
        {"123456789012345678901234567890e-400", 0.0},
        {"0.000000000000000000000000000000000001e330", 1e294},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_floating_point(c.text), c.expected) << '"' << c.text << '"';
    }
    EXPECT_TRUE(std::signbit(*read_floating_point("-1e-400")));
    EXPECT_TRUE(std::signbit(*read_floating_point("-0")));
}

// The characters the rule takes convert exactly as the C library converts
// them: compared bit for bit on random texts that lean on the rule's edges.
TEST(FloatingPoint, ConvertsLikeStrtod) {
    std::mt19937_64 random(20261216);
    const std::string_view alphabet = "0000111234556789999...eeE++-- \t";
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        const std::size_t length = random() % 40;
        for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        if (round % 7 == 0) {
            text += 'e';
            text += std::to_string(static_cast<int>(random() % 800) - 400);
        }
        char* end = nullptr;
        const double expected = std::strtod(text.c_str(), &end);
        const std::optional<double> got = read_floating_point(text);
        if (end == text.c_str()) {
            ASSERT_EQ(got, std::nullopt) << '"' << text << '"';
        } else {
            ASSERT_TRUE(got.has_value()) << '"' << text << '"';
            ASSERT_EQ(std::memcmp(&expected, &*got, sizeof expected), 0)
                << '"' << text << "\" gave " << *got << ", strtod " << expected;
        }
    }
}

TEST(FixedPoint, HasSixDecimalsCorrectlyRounded) {
    struct Case {
        double value;
        std::string_view expected;
    };
    const Case cases[] = {
        {0.5, "0.500000"},
        {-12.3456789, "-12.345679"},
        {125, "125.000000"},
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {-0.0000001, "-0.000000"},
        {0.0000015, "0.000002"},
        {2.5e-7, "0.000000"},
        {-176.1672, "-176.167200"},
        {1e21, "1000000000000000000000.000000"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(fixed(c.value), c.expected) << c.value;
    EXPECT_EQ(fixed(-std::numeric_limits<double>::max()).size(), 1 + 309 + 1 + 6);
}

TEST(FixedPoint, MatchesPrintfInTheCLocale) {
    std::mt19937_64 random(7);
    for (int round = 0; round < 100000; ++round) {
        double value = 0;
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (std::isnan(value)) continue;
        char expected[fixed_point_max_chars + 8];
        std::snprintf(expected, sizeof expected, "%.6f", value);
        ASSERT_EQ(fixed(value), expected);
    }
}

// Values as simulations write them, and values right at and beside the
// ties of the sixth decimal, where a shortcut would round the wrong way.
TEST(FixedPoint, MatchesPrintfNearTheSixthDecimal) {
    std::mt19937_64 random(11);
    for (int round = 0; round < 400000; ++round) {
        const double whole = static_cast<double>(static_cast<std::int64_t>(random() % 2'000'000'000'001) - 1'000'000'000'000);
        double value = 0;
        switch (round % 5) {
        case 0: value = whole / std::pow(10.0, static_cast<double>(random() % 12)); break;  // short decimals
        case 1: value = (whole + 0.5) / 1e6; break;                                              // near ties
        case 2: value = std::nextafter((whole + 0.5) / 1e6, random() % 2 ? 1e300 : -1e300); break;
        case 3: {  // near 10^9, where millionths are spaced 1/8 or 1/16: sixteenths of a millionth
            const auto millionths = static_cast<double>(random() % 1'000'000'000'000'000);
            const double near = (millionths + static_cast<double>(random() % 16) / 16) / 1e6;
            value = random() % 3 == 0 ? near : std::nextafter(near, random() % 2 ? 1e300 : -1e300);
            if (random() % 2 != 0) value = -value;
            break;
        }
        default: value = static_cast<double>(random() % 1'000'000'000) / 1024.0 * (random() % 2 ? 1 : -1); break;
        }
        char expected[fixed_point_max_chars + 8];
        std::snprintf(expected, sizeof expected, "%.6f", value);
        ASSERT_EQ(fixed(value), expected) << value;
    }
    EXPECT_EQ(fixed(0.0078125), "0.007812");  // an exact tie: to the even digit
    EXPECT_EQ(fixed(-1e-9), "-0.000000");
    EXPECT_EQ(fixed(999999999.9999996), "1000000000.000000");
}

// A plain decimal's text written from its digits is exactly what the
// general way writes for its value: every text the shortcut takes, on
// random decimals of every length and on the edges of its range (six
// decimals, a whole part just below and at 2^32, negative zero).
TEST(FixedPoint, PlainDecimalsWrittenFromTheirDigits) {
    std::mt19937_64 random(2026);
    std::vector<std::string> texts = {"-0", "-0.000000", "0.", ".5", "+7", "4294967295.999999", "4294967296.0",
                                      "4294967295.9999995", "-4294967295.5", "999999999999999", "0.0000005",
                                      "0.000001", "12.3456789", "   -176.1662", "007.50"};
    for (int round = 0; round < 300000; ++round) {
        std::string text = random() % 3 == 0 ? "-" : "";
        const std::size_t whole = random() % 12;
        const std::size_t decimals = random() % 9;
        for (std::size_t i = 0; i < whole; ++i) text += static_cast<char>('0' + random() % 10);
        if (decimals != 0 || random() % 2) text += '.';
        for (std::size_t i = 0; i < decimals; ++i) text += static_cast<char>('0' + random() % 10);
        texts.push_back(text);
    }
    std::size_t taken = 0;
    for (const std::string& text : texts) {
        plain_decimal decimal;
        if (!read_plain_decimal(text, decimal)) continue;
        char out[fixed_point_max_chars];
        const std::size_t size = write_plain_fixed_point(decimal, out);
        if (size == 0) continue;
        ++taken;
        ASSERT_LE(size, plain_fixed_point_max_chars);
        ASSERT_EQ(std::string(out, size), fixed(plain_decimal_value(decimal))) << text;
    }
    EXPECT_GT(taken, 150000u);
    plain_decimal edge;
    ASSERT_TRUE(read_plain_decimal("4294967296.0", edge));
    char out[fixed_point_max_chars];
    EXPECT_EQ(write_plain_fixed_point(edge, out), 0u);
    ASSERT_TRUE(read_plain_decimal("1.1234567", edge));
    EXPECT_EQ(write_plain_fixed_point(edge, out), 0u);
}

// A number field read eight bytes at a time gives what the whole-number
// rule gives on the field, for every kind of field: blanks and digits as
// simulations write them, and signs, tabs, leading zeros, left-aligned
// numbers, letters, NUL bytes, line ends, fields cut by the end of the text.
TEST(NumberField, ReadsAsTheWholeNumberRuleReads) {
    std::mt19937_64 random(2027);
    const std::string_view alphabet = "          0123456789012345678901234567890123456789+-\t\nx\0";
    std::size_t canonical = 0;
    for (int round = 0; round < 400000; ++round) {
        std::string text;
        const std::size_t length = random() % 24;
        const bool shaped = round % 2 == 0;  // blanks, then digits
        for (std::size_t i = 0; i < length; ++i) {
            text += shaped ? (i < length / 2 ? ' ' : static_cast<char>('0' + random() % 10))
                           : alphabet[random() % alphabet.size()];
        }
        const auto width = static_cast<std::int64_t>(1 + random() % 8);
        const auto first = static_cast<std::int64_t>(random() % (length + 2));
        std::string padded = text + std::string(16, 'Z');
        const std::string_view view(padded.data(), text.size());
        const std::optional<std::int32_t> expected = read_whole_number(columns(view, first, width));
        ASSERT_EQ(read_number_field(view, first, width), expected)
            << '"' << text << "\" from " << first << " width " << width;
        canonical += shaped && expected ? 1 : 0;
    }
    EXPECT_GT(canonical, 50000u);
}

// Before a line end the plain decimal is read without bounds, with the same
// answer, digits, decimals, sign and place of the digits.
TEST(FloatingPoint, PlainDecimalsBeforeALineEnd) {
    std::mt19937_64 random(2029);
    const std::string_view alphabet = "     0123456789012345678901234567890123456789..--+eE\tx";
    std::size_t plain = 0;
    for (int round = 0; round < 300000; ++round) {
        std::string text;
        for (std::size_t i = 0, length = random() % 24; i < length; ++i) text += alphabet[random() % alphabet.size()];
        text += '\n';
        plain_decimal expected;
        plain_decimal got;
        const bool expected_plain = plain_decimal_detail::read<true>(text, expected);
        ASSERT_EQ(read_plain_decimal(text, got), expected_plain) << '"' << text << '"';
        if (!expected_plain) continue;
        ++plain;
        ASSERT_EQ(got.digits, expected.digits) << text;
        ASSERT_EQ(got.decimals, expected.decimals) << text;
        ASSERT_EQ(got.negative, expected.negative) << text;
        ASSERT_EQ(got.whole, expected.whole) << text;
        ASSERT_EQ(got.whole_count, expected.whole_count) << text;
    }
    EXPECT_GT(plain, 50000u);
}

}  // namespace
}  // namespace korlix
