// The statistics of --fit, summed observation by observation: values that
// are all equal have no spread (so no efficiency or correlation), and heads
// far from zero and close together keep their spread.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "table/observations/fit.hpp"

namespace korlix {
namespace {

struct Point {
    std::optional<double> simulated;
    std::optional<double> observed;
    double weight;
};

fit_statistics fit_of(const std::vector<Point>& points) {
    fit_groups groups;
    const std::size_t group = fit_group(groups, "g");
    for (const Point& p : points) add_to_fit(groups, group, p.simulated, p.observed, p.weight);
    const auto rows = fit_rows(groups);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.back().first, "all");
    return rows.front().second;
}

enum statistic { mean_error, mae, rmse, nse, kge, r, alpha, beta, pbias, phi };

TEST(Fit, EqualValuesHaveNoSpreadCloseHeadsKeepTheirs) {
    // Observed values all 0.1: their mean summed is not 0.1 exactly, but
    // they spread not at all, so NSE, r, alpha and KGE are undefined.
    const fit_statistics equal = fit_of({{0.2, 0.1, 1}, {0.3, 0.1, 1}, {0.4, 0.1, 2}, {std::nullopt, 0.1, 1}});
    EXPECT_EQ(equal.count, 3u);
    EXPECT_EQ(equal.missing, 1u);
    for (const statistic undefined : {nse, kge, r, alpha}) EXPECT_FALSE(equal.values[undefined]) << undefined;
    EXPECT_NEAR(*equal.values[mean_error], 0.2, 1e-12);
    EXPECT_NEAR(*equal.values[phi], 0.01 + 0.04 + 4 * 0.09, 1e-12);
    EXPECT_NEAR(*equal.values[beta], 3.0, 1e-12);
    // Heads a million metres up, a centimetre apart: the spread of each and
    // their correlation as for heads near zero.
    std::vector<Point> high;
    std::vector<Point> low;
    for (int i = 0; i < 1000; ++i) {
        const double o = 0.01 * (i % 7);
        const double s = o + 0.001 * (i % 3);
        high.push_back({1e6 + s, 1e6 + o, 1});
        low.push_back({s, o, 1});
    }
    const fit_statistics far = fit_of(high);
    const fit_statistics near = fit_of(low);
    for (const statistic same : {mean_error, mae, rmse, nse, r, alpha}) {
        ASSERT_TRUE(far.values[same] && near.values[same]) << same;
        EXPECT_NEAR(*far.values[same], *near.values[same], 1e-6) << same;
    }
}

}  // namespace
}  // namespace korlix
