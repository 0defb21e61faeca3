/*
 * Turns pairs of simulated and observed values into goodness-of-fit statistics and their CSV text.
 * A caller first gets a group's index by name, then adds observations one by one to running sums,
 * kept per group and once more for all observations together. Only when rows are asked for are the
 * sums turned into statistics, so adding stays cheap and the sums can still grow afterwards.
 */
#include "table/observations/fit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "extract/number_rules.hpp"

namespace korlix {

std::size_t fit_group(fit_groups& groups, const std::string& name) {
    // The size before the push is the new group's position, so index and vector must grow
    // together; a known name keeps its old index.
    const auto [at, added] = groups.index.emplace(name, groups.groups.size());
    if (added) groups.groups.push_back(fit_groups::group{name, {}});
    return at->second;
}

namespace {

// The weight enters phi alone: s = 3, o = 5, w = 2 adds 16 to phi, but 4 to sum_square and -2 to
// sum_error.
void add_point(fit_sums& sums, double s, double o, double w) {
    const double e = o - s;
    const double weighted = w * e;
    sums.phi += weighted * weighted;
    sums.sum_simulated += s;
    sums.sum_observed += o;
    sums.sum_error += s - o;
    sums.sum_absolute += std::fabs(e);
    sums.sum_square += e * e;
    // Must come before the deviations are taken: the first point then adds zero to each of their
    // sums.
    if (sums.count++ == 0) {
        sums.first_simulated = s;
        sums.first_observed = o;
    }
    const double ds = s - sums.first_simulated;
    const double d_o = o - sums.first_observed;
    sums.sum_ds += ds;
    sums.sum_do += d_o;
    sums.sum_ds_ds += ds * ds;
    sums.sum_do_do += d_o * d_o;
    sums.sum_ds_do += ds * d_o;
}

}  // namespace

void add_to_fit(fit_groups& groups, std::size_t group, std::optional<double> simulated, std::optional<double> observed,
                double weight) {
    fit_sums& sums = groups.groups[group].sums;
    if (simulated && std::isfinite(*simulated) && observed) {
        add_point(sums, *simulated, *observed, weight);
        // The total is summed from the points, not from the groups' sums, whose deviations start
        // from different first values.
        add_point(groups.all, *simulated, *observed, weight);
    } else {
        ++sums.missing;
        ++groups.all.missing;
    }
}

fit_statistics statistics_of(const fit_sums& sums) {
    fit_statistics fit;
    fit.count = sums.count;
    fit.missing = sums.missing;
    const auto defined = [](double value) { return std::isfinite(value) ? std::optional<double>(value) : std::nullopt; };
    // The names bind to `fit.values` by position, so their order must stay that of
    // fit_statistic_names, which heads the CSV columns.
    auto& [mean_error, mae, rmse, nse, kge, r, alpha, beta, pbias, phi] = fit.values;
    phi = defined(sums.phi);
    // Without points phi is 0 and the rest stay empty; this also keeps n from being a zero
    // divisor.
    if (sums.count == 0) return fit;
    const double n = static_cast<double>(sums.count);
    const double mean_s = sums.sum_simulated / n;
    const double mean_o = sums.sum_observed / n;
    // Sums of squared deviations from the means, and of their products;
    // never below zero, as rounding could make them.
    const double var_s = std::max(0.0, sums.sum_ds_ds - sums.sum_ds * sums.sum_ds / n);
    // For observed 10, 12, 14 the deviations are 0, 2, 4: 20 - 6 * 6 / 3 = 8, as from the mean 12.
    const double var_o = std::max(0.0, sums.sum_do_do - sums.sum_do * sums.sum_do / n);
    const double co_spread = sums.sum_ds_do - sums.sum_ds * sums.sum_do / n;
    mean_error = defined(sums.sum_error / n);
    mae = defined(sums.sum_absolute / n);
    rmse = defined(std::sqrt(sums.sum_square / n));
    if (mean_o != 0) beta = defined(mean_s / mean_o);
    if (sums.sum_observed != 0) pbias = defined(100 * sums.sum_error / sums.sum_observed);
    if (sums.count >= 2 && var_o > 0) {
        nse = defined(1 - sums.sum_square / var_o);
        alpha = defined(std::sqrt(var_s / n) / std::sqrt(var_o / n));
        // Constant simulated values give an alpha of 0 but no r, and so no kge either.
        if (var_s > 0) r = defined(co_spread / std::sqrt(var_s * var_o));
    }
    if (r && alpha && beta) {
        kge = defined(1 - std::sqrt((*r - 1) * (*r - 1) + (*alpha - 1) * (*alpha - 1) + (*beta - 1) * (*beta - 1)));
    }
    return fit;
}

std::vector<std::pair<std::string, fit_statistics>> fit_rows(const fit_groups& groups) {
    std::vector<std::pair<std::string, fit_statistics>> rows;
    for (const fit_groups::group& group : groups.groups) rows.emplace_back(group.name, statistics_of(group.sums));
    rows.emplace_back("all", statistics_of(groups.all));
    return rows;
}

namespace {

// Six decimals where they show six significant digits or more (values of
// 0.1 and up, and zero); below that six significant digits as printf's %g
// writes them (0.0113441, 2.5e-07), so that a small phi or mean error
// keeps its digits.
std::size_t write_statistic(double value, char* out) {
    if (value == 0 || !(std::fabs(value) < 0.1)) return write_fixed_point(value, out);
    return static_cast<std::size_t>(
        std::to_chars(out, out + fixed_point_max_chars, value, std::chars_format::general, 6).ptr - out);
}

}  // namespace

std::string fit_csv(const std::vector<std::pair<std::string, fit_statistics>>& rows) {
    std::string text = "group,count,missing";
    for (const std::string_view name : fit_statistic_names) (text += ',') += name;
    text += '\n';
    for (const auto& [group, fit] : rows) {
        text += group + ',' + std::to_string(fit.count) + ',' + std::to_string(fit.missing);
        for (const std::optional<double>& value : fit.values) {
            text += ',';
            // The comma is already written, so an undefined value leaves an empty field and later
            // columns keep their place.
            if (!value) continue;
            char number[fixed_point_max_chars];
            text.append(number, write_statistic(*value, number));
        }
        text += '\n';
    }
    return text;
}

}  // namespace korlix
