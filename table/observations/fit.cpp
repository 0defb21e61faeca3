#include "table/observations/fit.hpp"

#include <cmath>

#include "extract/number_rules.hpp"

namespace korlix {

std::size_t fit_group(fit_groups& groups, const std::string& name) {
    const auto [at, added] = groups.index.emplace(name, groups.groups.size());
    if (added) groups.groups.push_back(fit_groups::group{name, {}, 0});
    return at->second;
}

void add_to_fit(fit_groups& groups, std::size_t group, std::optional<double> simulated, std::optional<double> observed,
                double weight) {
    fit_groups::group& one = groups.groups[group];
    if (simulated && std::isfinite(*simulated) && observed) {
        one.points.push_back(fit_point{*simulated, *observed, weight});
    } else {
        ++one.missing;
    }
}

fit_statistics statistics_of(const std::vector<fit_point>& points, std::size_t missing) {
    fit_statistics fit;
    fit.count = points.size();
    fit.missing = missing;
    const auto defined = [](double value) { return std::isfinite(value) ? std::optional<double>(value) : std::nullopt; };
    double phi = 0;
    for (const fit_point& p : points) {
        const double weighted = p.weight * (p.observed - p.simulated);
        phi += weighted * weighted;
    }
    auto& [mean_error, mae, rmse, nse, kge, r, alpha, beta, pbias, phi_value] = fit.values;
    phi_value = defined(phi);
    if (points.empty()) return fit;
    const double n = static_cast<double>(points.size());
    double sum_s = 0, sum_o = 0, sum_error = 0, sum_absolute = 0, sum_square = 0;
    for (const fit_point& p : points) {
        const double e = p.observed - p.simulated;
        sum_s += p.simulated;
        sum_o += p.observed;
        sum_error += p.simulated - p.observed;
        sum_absolute += std::fabs(e);
        sum_square += e * e;
    }
    const double mean_s = sum_s / n;
    const double mean_o = sum_o / n;
    // Deviations from the means in a second pass: no cancellation where
    // heads lie far from zero and close together.
    double var_s = 0, var_o = 0, cov = 0;
    for (const fit_point& p : points) {
        const double ds = p.simulated - mean_s;
        const double d_o = p.observed - mean_o;
        var_s += ds * ds;
        var_o += d_o * d_o;
        cov += ds * d_o;
    }
    mean_error = defined(sum_error / n);
    mae = defined(sum_absolute / n);
    rmse = defined(std::sqrt(sum_square / n));
    if (mean_o != 0) beta = defined(mean_s / mean_o);
    if (sum_o != 0) pbias = defined(100 * sum_error / sum_o);
    if (points.size() >= 2 && var_o > 0) {
        nse = defined(1 - sum_square / var_o);
        alpha = defined(std::sqrt(var_s / n) / std::sqrt(var_o / n));
        if (var_s > 0) r = defined(cov / std::sqrt(var_s * var_o));
    }
    if (r && alpha && beta) {
        kge = defined(1 - std::sqrt((*r - 1) * (*r - 1) + (*alpha - 1) * (*alpha - 1) + (*beta - 1) * (*beta - 1)));
    }
    return fit;
}

std::vector<std::pair<std::string, fit_statistics>> fit_rows(const fit_groups& groups) {
    std::vector<std::pair<std::string, fit_statistics>> rows;
    std::vector<fit_point> all;
    std::size_t all_missing = 0;
    for (const fit_groups::group& group : groups.groups) {
        rows.emplace_back(group.name, statistics_of(group.points, group.missing));
        all.insert(all.end(), group.points.begin(), group.points.end());
        all_missing += group.missing;
    }
    rows.emplace_back("all", statistics_of(all, all_missing));
    return rows;
}

std::string fit_csv(const std::vector<std::pair<std::string, fit_statistics>>& rows) {
    std::string text = "group,count,missing";
    for (const std::string_view name : fit_statistic_names) (text += ',') += name;
    text += '\n';
    for (const auto& [group, fit] : rows) {
        text += group + ',' + std::to_string(fit.count) + ',' + std::to_string(fit.missing);
        for (const std::optional<double>& value : fit.values) {
            text += ',';
            if (!value) continue;
            char number[fixed_point_max_chars];
            text.append(number, write_fixed_point(*value, number));
        }
        text += '\n';
    }
    return text;
}

}  // namespace korlix
