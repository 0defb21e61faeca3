#include "table/observations/fit_and_data.hpp"

#include <algorithm>
#include <utility>

#include "table/run/messages.hpp"

namespace korlix {

namespace {

// Classic PEST takes group names of 12 characters at most; PEST++ takes 200.
constexpr std::size_t classic_group_name = 12;

// A line of the control file's observation data: the name, the observed
// value as the table writes it, the weight and the group; an observation
// without an observed value is a forecast, 0 with weight 0.
void add_observation_data(std::string& data, std::string_view name, const observation_line& line,
                          const std::string& group) {
    const std::string_view observed = line.fields.observed;
    const std::string_view weight = line.fields.weight.empty() ? std::string_view("1") : line.fields.weight;
    data += name;
    if (observed.empty()) {
        data += " 0 0 ";
    } else {
        ((((data += ' ') += observed) += ' ') += weight) += ' ';
    }
    (data += group) += '\n';
}

// Names a group when it first comes.
void name_group(fit_and_data& besides, named_group& group, std::string name) {
    // Texts that differ in case only are one group.
    std::vector<std::string>& long_groups = besides.long_groups;
    if (name.size() > classic_group_name && std::find(long_groups.begin(), long_groups.end(), name) == long_groups.end()) {
        long_groups.push_back(name);
    }
    group.name = std::move(name);
}

// The group of the observation on `line`.
named_group& group_of(fit_and_data& besides, const prepared_series& run, const observation_line& line) {
    if (line.fields.group.empty()) {
        besides.made_groups.resize(series_count(run));
        named_group& made = besides.made_groups[line.series][is_difference(line.fields) ? 1 : 0];
        if (made.name.empty()) name_group(besides, made, observation_group(line.fields, series_type(run.list, line.series)));
        return made;
    }
    if (besides.given_group == nullptr || line.fields.group != besides.given_text) {
        const auto [given, added] = besides.given_groups.try_emplace(std::string(line.fields.group));
        if (added) name_group(besides, given->second, observation_group(line.fields, {}));
        besides.given_text = given->first;
        besides.given_group = &given->second;
    }
    return *besides.given_group;
}

}  // namespace

const std::string* add_fit_and_data(fit_and_data& besides, const prepared_series& run, const observation_line& line,
                                    std::string_view name, std::optional<double> shown) {
    if (besides.fit == nullptr && besides.observation_data == nullptr) return nullptr;
    named_group& group = group_of(besides, run, line);
    if (besides.fit != nullptr) {
        if (group.fit == SIZE_MAX) group.fit = fit_group(*besides.fit, group.name);
        add_to_fit(*besides.fit, group.fit, shown, line.observed, line.weight);
    }
    if (besides.observation_data != nullptr) add_observation_data(*besides.observation_data, name, line, group.name);
    return &group.name;
}

void report_long_groups(const message_sink& messages, const fit_and_data& besides) {
    if (besides.long_groups.empty()) return;
    const std::size_t count = besides.long_groups.size();
    say(messages, counted(count, "observation group has a name", "observation groups have names") +
                      " longer than 12 characters, which classic PEST does not take (PEST++ does): " +
                      besides.long_groups[0] + (count > 1 ? " and " + std::to_string(count - 1) + " more" : ""));
}

}  // namespace korlix
