// The time axis and the interpolation at observation times, apart from the
// command line.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "extract/number_rules.hpp"
#include "support/reference_interpolation.hpp"
#include "timeaxis/interpolation.hpp"
#include "timeaxis/time_axis.hpp"

namespace korlix {
namespace {

// Calendar times are held in ticks.
constexpr double second = calendar_ticks_per_second;
// A day is a fixed 86,400 seconds of ticks, so whole dates are exact multiples of it and the tests
// can compare them with plain equality.
constexpr double day = 86'400 * second;

// Counts days through the chrono calendar, so the expected values don't lean on the reader under
// test. 1970-01-01 gives 0, 2024-05-01 gives 19844, and earlier dates are negative. Pass only real
// dates, as ok() isn't checked here.
double days_since_1970(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    // The chrono type day needs its full name because the constant day above hides it in this
    // namespace.
    return static_cast<double>(sys_days(year_month_day(year(y), month(m), std::chrono::day(d))).time_since_epoch().count());
}

TEST(TimeAxis, DatesInTheirThreeForms) {
    struct Case {
        std::string text;
        // The mark can't collide with a date: dates are whole multiples of a day in ticks, so even
        // 0001-01-01, far below zero, is never -1.
        double expected;  // -1: not a date
    };
    // The separator settles the order of the fields: dashes go with year first, dots and slashes
    // with day first, so 01/05/2024 is 1 May. The mixed forms 2024/05/01 and 01-05-2024 are
    // refused, as are one-digit months and days.
    const Case cases[] = {
        {"2024-05-01", days_since_1970(2024, 5, 1) * day},
        {"01.05.2024", days_since_1970(2024, 5, 1) * day},
        {"01/05/2024", days_since_1970(2024, 5, 1) * day},
        {"2024-02-29", days_since_1970(2024, 2, 29) * day},
        {"1900-03-01", days_since_1970(1900, 3, 1) * day},
        {"0001-01-01", days_since_1970(1, 1, 1) * day},
        {"2023-02-29", -1},
        {"1900-02-29", -1},
        {"2024-13-01", -1},
        {"2024-00-10", -1},
        {"31.04.2024", -1},
        {"2024-5-1", -1},
        {"2024/05/01", -1},
        {"01-05-2024", -1},
        {"2024-05-0x", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        const std::optional<double> date = read_date(c.text);
        EXPECT_EQ(date.value_or(-1), c.expected) << c.text;
    }
}

TEST(TimeAxis, TimesAsUsersWriteThem) {
    const double may_first = days_since_1970(2024, 5, 1) * day;
    struct Case {
        std::string text;
        time_point::axis on;
        double value;
        bool valid = true;
    };
    // 24:00 is accepted as the end of the day and equals the next midnight, but one second or
    // minute more is refused. In the refused rows the axis and value are fillers that the loop
    // never compares.
    const Case cases[] = {
        {"2.5", time_point::axis::model, 2.5},
        {" -1e3 ", time_point::axis::model, -1000},
        {"+.5", time_point::axis::model, 0.5},
        {"2024-05-01", time_point::axis::calendar, may_first},
        {"2024-05-01 13:30", time_point::axis::calendar, may_first + 13.5 * 3600 * second},
        {"2024-05-01T13:30:15", time_point::axis::calendar, may_first + (13.5 * 3600 + 15) * second},
        {"01.05.2024 13:30", time_point::axis::calendar, may_first + 13.5 * 3600 * second},
        {"01/05/2024 00:00:00.5", time_point::axis::calendar, may_first + 0.5 * second},
        {"01/05/2024 00:00:00.000001", time_point::axis::calendar, may_first + 1},
        {"01/05/2024 00:00:00.1234567", time_point::axis::calendar, may_first + 123456.7},
        {"2.5 d", time_point::axis::model, 0, false},
        {"2024-05-01 24:00", time_point::axis::calendar, may_first + day},
        {"2024-05-01 24:00:00.000", time_point::axis::calendar, may_first + day},
        {"2024-05-01 24:00:01", time_point::axis::model, 0, false},
        {"2024-05-01 24:30", time_point::axis::model, 0, false},
        {"2024-05-01 13:3", time_point::axis::model, 0, false},
        {"2024-05-01x13:30", time_point::axis::model, 0, false},
        {"1e", time_point::axis::model, 0, false},
        {"nan", time_point::axis::model, 0, false},
        {"", time_point::axis::model, 0, false},
    };
    for (const Case& c : cases) {
        const std::optional<time_point> point = read_time(c.text);
        ASSERT_EQ(point.has_value(), c.valid) << c.text;
        if (!point) continue;
        EXPECT_EQ(point->on, c.on) << c.text;
        // Near 1.7e15 ticks neighbouring doubles lie 0.25 apart, so the 123456.7 case is stored as
        // 123456.75 past midnight. Fractions of a tick are therefore compared with a tolerance.
        EXPECT_DOUBLE_EQ(point->value, c.value) << c.text;
    }
}

// A model time is read as the number rules read a value, to the last bit,
// whichever way it takes (plain decimals of up to 15 digits are read
// apart); anything after the number refuses it.
TEST(TimeAxis, ModelTimesReadAsTheNumberRulesReadValues) {
    std::mt19937_64 random(7);
    // Gives 0 to n - 1, so n must not be zero. The fixed seed makes a failing text come up again
    // on the next run.
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    for (int i = 0; i < 200'000; ++i) {
        std::string text(pick(3), ' ');
        if (const char sign = "+- "[pick(3)]; sign != ' ') text += sign;
        // One to 19 digits fall on both sides of the 15-digit bound, so both ways of reading get
        // used.
        const std::size_t digits = 1 + pick(19);
        // With three digits, 0 gives ".123", 1 and 2 put the point inside, 3 leaves it to the line
        // after the loop ("123." or "123"), and 4 means no point.
        const std::size_t point = pick(digits + 2);
        for (std::size_t d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            // A quarter of the draws force a nine, which makes nines about a third of all digits
            // and long, large digit strings common.
            text += static_cast<char>('0' + (pick(4) == 0 ? 9 : pick(10)));
        }
        if (point == digits && pick(2) == 0) text += '.';
        if (pick(8) == 0) {
            text += 'e';
            // The exponent runs from -20 to 19. The cast comes before the subtraction because an
            // unsigned 0 - 20 would wrap.
            text += std::to_string(static_cast<int>(pick(40)) - 20);
        }
        // Blanks may follow a number; nothing else may.
        const std::string tails[] = {"", "", " ", "\t", "x", "e", ",5", " 1"};
        // The index doubles as the expected result: tails 0 to 3 are empty or blank and must be
        // accepted, 4 to 7 refused. Keep that order when adding tails, and adjust the bound of 4
        // below.
        const std::size_t tail = pick(8);
        text += tails[tail];
        const std::optional<double> time = read_model_time(text);
        ASSERT_EQ(time.has_value(), tail < 4) << text;
        if (!time) continue;
        const std::optional<double> value = read_floating_point(text);
        ASSERT_TRUE(value.has_value()) << text;
        // Comparing bits also tells -0.0 from 0.0, which plain equality would let pass.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*time), std::bit_cast<std::uint64_t>(*value)) << text;
    }
    // Some of these, such as "0x10" and "inf", are numbers to strtod but not to a model time.
    for (const char* refused : {"1.5.2", "1e", "+", ".", "2.5 d", "1,5", "- 1", "0x10", "inf"}) {
        EXPECT_FALSE(read_model_time(refused)) << refused;
    }
}

TEST(TimeAxis, LabelsAndTheStartThatJoinsTheAxes) {
    EXPECT_EQ(read_step_time("2.500000", false)->value, 2.5);
    EXPECT_FALSE(read_step_time("", false));
    EXPECT_FALSE(read_step_time("12/2026", true));
    // A DATUM label that reads as a number is still no date.
    EXPECT_FALSE(read_step_time("2.500000", true));

    // A date pair's line: the date, and the time of day where one follows.
    const double midnight = days_since_1970(2026, 12, 1) * day;
    const struct {
        const char* line;
        double seconds;  // after the date's midnight
        bool odd;        // text after the date that is no time of day
    } dated[] = {
        {"2026-12-01", 0, false},
        {"2026-12-01   ", 0, false},
        {"2026-12-01 08:00", 8 * 3600, false},
        {"2026-12-01 08:00:00", 8 * 3600, false},
        {"2026-12-01T20:30:15", 20 * 3600 + 30 * 60 + 15, false},
        {"2026-12-01  23:59:59  ", 23 * 3600 + 59 * 60 + 59, false},
        {"2026-12-01 24:00:00", 24 * 3600, false},
        {"01.12.2026 08:00", 8 * 3600, false},
        {"2026-12-01 8h", 0, true},
        {"2026-12-01 25:00", 0, true},
        {"2026-12-0108:00", 0, true},
    };
    for (const auto& one : dated) {
        // Starts as the opposite of the expected answer, so the call must write the flag in both
        // cases to pass.
        bool odd = !one.odd;
        const std::optional<time_point> read = read_step_time(one.line, true, &odd);
        EXPECT_EQ(odd, one.odd) << one.line;
        // A time of day that cannot be placed gives the step no time.
        ASSERT_EQ(read.has_value(), !one.odd) << one.line;
        if (!read) continue;
        EXPECT_EQ(read->on, time_point::axis::calendar) << one.line;
        EXPECT_EQ(read->value, midnight + one.seconds * second) << one.line;
    }

    calendar_start start;
    const time_point model{time_point::axis::model, 1.5};
    // Without a start the axes can't be joined, so crossing gives nothing, while a time already on
    // the wanted axis passes through unchanged.
    EXPECT_FALSE(on_axis(model, time_point::axis::calendar, start));
    EXPECT_EQ(on_axis(model, time_point::axis::model, start), 1.5);
    // With hours as the unit, model time 1.5 lies 5400 seconds after the start, and a date 7200
    // seconds after it is model time 2.0.
    start = {true, days_since_1970(2024, 5, 1) * day, *read_unit("h")};
    EXPECT_EQ(on_axis(model, time_point::axis::calendar, start), start.start + 5400 * second);
    EXPECT_EQ(on_axis(time_point{time_point::axis::calendar, start.start + 7200 * second}, time_point::axis::model, start),
              2.0);
    EXPECT_FALSE(read_unit("days"));
    // A limit is in --unit with a start, on either axis; without one, in
    // model units for model times and days for dates.
    EXPECT_EQ(limit_unit(time_point::axis::calendar, start), 3600 * second);
    EXPECT_EQ(limit_unit(time_point::axis::model, start), 1.0);
    EXPECT_EQ(limit_unit(time_point::axis::calendar, calendar_start{}), day);
    EXPECT_EQ(limit_unit(time_point::axis::model, calendar_start{}), 1.0);
}

TEST(Interpolation, AgreesWithKeepingEveryRecord) {
    std::mt19937_64 random(11);
    for (int round = 0; round < 3000; ++round) {
        std::vector<testing::reference_sample> records;
        double time = static_cast<double>(random() % 5);
        const std::size_t count = random() % 30;
        for (std::size_t i = 0; i < count; ++i) {
            // Forward mostly; now and then the same time, or back (a restart).
            const auto step = random() % 10;
            // Six steps in ten go forward by 0.5 to 2, two stay, and two go back by 0 to 5. Halves
            // are exact in binary, so equal times really compare equal.
            time += step < 6 ? 0.5 * static_cast<double>(1 + random() % 4) : step < 8 ? 0 : -static_cast<double>(random() % 6);
            records.push_back({time, static_cast<double>(random() % 1000) / 8.0});
        }
        std::vector<double> times;
        // Quarters from -2 to 7.75 fall before, on, between and after the records, and may repeat.
        for (std::size_t i = 0, n = random() % 12; i < n; ++i) times.push_back(static_cast<double>(random() % 40) / 4.0 - 2);
        // Sorted before the brackets are made, since bracket k belongs to time k.
        std::sort(times.begin(), times.end());
        std::optional<double> limit;
        // Half the rounds have no limit; the others take 0 to 3, zero included.
        if (random() % 2 != 0) limit.emplace(static_cast<double>(random() % 4));

        // Brackets that hold anything before: each is written before it is read.
        std::vector<bracket> brackets(times.size(), bracket{sample{-7, 99}, sample{1e9, -1}});
        observation_times series;
        // The series fills the caller's brackets, one per time. Records then go in one by one in
        // file order, and the brackets are read only after finish_observations.
        start_observations(series, times, brackets);
        for (const testing::reference_sample& r : records) add_record(series, sample{r.time, r.value});
        finish_observations(series);
        for (std::size_t k = 0; k < times.size(); ++k) {
            EXPECT_EQ(value_between(brackets[k], times[k], limit), testing::reference_value_at(records, times[k], limit))
                << "round " << round << " observation at " << times[k];
        }
    }
}

}  // namespace
}  // namespace korlix
