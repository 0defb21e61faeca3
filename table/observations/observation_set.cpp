#include "table/observations/observation_set.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "extract/number_rules.hpp"
#include "platform/code_page.hpp"
#include "table/observations/instruction_file.hpp"
#include "table/run/messages.hpp"
#include "table/observations/observation_file.hpp"
#include "table/output/text_buffer.hpp"

namespace korlix {

namespace {

// An observation's series carries this bit while its time is a date (a
// run takes fewer than 2^31 observations, and fewer series).
constexpr std::uint32_t dated = std::uint32_t{1} << 31;

// The lines of `text`, the last one counted whether or not it ends.
std::size_t line_count(std::string_view text) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// What a request takes in a set: its bracket and its time; and what an
// observation takes: its observed value, the places of its fields and its
// slot (and one more for a difference, counted apart).

// A request's time and number.
using timed_request = std::pair<double, std::uint32_t>;

// Orders requests by time, then by number, where they are in the order of
// their numbers: by a radix sort of the times' bits (stable, so equal times
// keep the order of their numbers), a byte at a time from the lowest,
// skipping a byte all times share. Many requests in many ascending runs
// that interleave (the differences many series take from one) cost a sort
// by comparisons a mispredicted branch for every other comparison.
void radix_sort(std::vector<timed_request>& requests) {
    struct keyed {
        std::uint64_t key;  // orders as the time does (-0 as 0)
        std::uint32_t at;   // in `requests`
    };
    constexpr std::uint64_t sign = std::uint64_t{1} << 63;
    std::vector<keyed> keys(requests.size());
    std::vector<keyed> spare(requests.size());
    std::array<std::array<std::uint32_t, 256>, 8> counts{};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(requests[i].first == 0 ? 0.0 : requests[i].first);
        const std::uint64_t key = (bits & sign) != 0 ? ~bits : bits | sign;
        keys[i] = keyed{key, static_cast<std::uint32_t>(i)};
        for (std::size_t byte = 0; byte < 8; ++byte) ++counts[byte][(key >> (8 * byte)) & 0xFF];
    }
    for (std::size_t byte = 0; byte < 8; ++byte) {
        std::array<std::uint32_t, 256>& at = counts[byte];
        if (at[(keys[0].key >> (8 * byte)) & 0xFF] == keys.size()) continue;
        std::uint32_t sum = 0;
        for (std::uint32_t& count : at) sum += std::exchange(count, sum);
        for (const keyed& one : keys) spare[at[(one.key >> (8 * byte)) & 0xFF]++] = one;
        keys.swap(spare);
    }
    std::vector<timed_request> sorted(requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) sorted[i] = requests[keys[i].at];
    requests.swap(sorted);
}

// Orders a series' requests, given in the order of their numbers (the
// file's), by time, then by number. They mostly come as an ascending run
// that others interleave: a series' own observations, with the reference
// time of its drawdowns, or with the differences other series take from
// it, each series' in a run of its own. The ascending run is kept as it
// is, the rest sorted (often sorted already), and the two merged.
void sort_by_time(std::vector<timed_request>& requests, std::vector<timed_request>& run,
                  std::vector<timed_request>& rest) {
    run.clear();
    rest.clear();
    for (const timed_request& request : requests) {
        (run.empty() || run.back() < request ? run : rest).push_back(request);
    }
    constexpr std::size_t radix_from = 512;  // below, the radix sort's tables cost more than it saves
    if (!std::is_sorted(rest.begin(), rest.end())) {
        if (rest.size() >= radix_from) {
            radix_sort(rest);
        } else {
            std::sort(rest.begin(), rest.end());
        }
    }
    std::merge(run.begin(), run.end(), rest.begin(), rest.end(), requests.begin());
}

// Series by their names: the run's names, and the texts observations
// wrote them out as. The last series found is looked up first, as an
// observation file mostly lists a series' observations together.
struct series_names {
    std::unordered_map<std::string, std::size_t> index;
    std::string last;
    std::size_t last_index = SIZE_MAX;
    std::string before;  // the one found before the last: a difference names two
    std::size_t before_index = SIZE_MAX;
};

// The series `text` names: a series of the run, or one written out, added
// to the run. False, with `error` set, when it is neither.
bool find_series(series_names& names, std::string_view text, series_list& series, std::string& error) {
    if (names.last_index != SIZE_MAX && text == names.last) return true;
    if (names.before_index != SIZE_MAX && text == names.before) {
        std::swap(names.last, names.before);
        std::swap(names.last_index, names.before_index);
        return true;
    }
    std::string key(text);
    auto found = names.index.find(key);
    if (found == names.index.end()) {
        series_list written;
        if (!add_series(text, written, error) || written.series.size() != 1 || !written.names.empty()) {
            error = "the series " + in_quotes(text) +
                    " is neither defined (by a SERIES argument or a series file, such as W12=POTE:7) nor written "
                    "out as TYPE:NUMBER";
            return false;
        }
        // The same series may be written out otherwise before (POTE:7, POTE:07).
        found = names.index.find(series_name(written, 0));
        if (found == names.index.end()) {
            const std::size_t added = series.series.size();
            if (!add_series(text, series, error)) return false;
            found = names.index.emplace(series_name(series, added), added).first;
        }
        found = names.index.emplace(std::move(key), found->second).first;
    }
    std::swap(names.last, names.before);
    names.before_index = names.last_index;
    names.last.assign(text);
    names.last_index = found->second;
    return true;
}

// Checks a given name and takes it. False, with `error` set, when it cannot
// name an observation or is given before.
bool take_given_name(observation_set& set, const observation_fields& fields, std::string& bytes, std::string& error) {
    const auto at_line = [&] { return "line " + std::to_string(fields.line) + ": the name " + in_quotes(fields.name); };
    std::string problem;
    if (!is_observation_name(fields.name, problem)) {
        error = at_line() + " " + problem;
        return false;
    }
    const auto [seen, added] = set.taken.emplace(name_key(fields.name), fields.line);
    if (!added) {
        error = at_line() + " is given before, on line " + std::to_string(seen->second) +
                " (names are compared ignoring case)";
        return false;
    }
    if (!set.utf8_names && !code_page_bytes(fields.name, bytes)) {
        error = at_line() + ": the transient file's " + code_page_name() + " cannot hold it";
        return false;
    }
    set.long_names += fields.name.size() > classic_observation_name ? 1 : 0;
    return true;
}

// Room for an observation a line, at most (a row ends with a line end of
// its own, or with the text), and a request each, two for a file of
// differences. The places hold one more: the next observation's is read
// into it.
void make_room(observation_set& set, std::size_t most, bool differences, bool weights,
               std::vector<request_scratch>& scratch) {
    const std::size_t most_requests = most * (differences ? 2 : 1);
    set.bracket_values.resize(most_requests);
    set.time_values.resize(most_requests);
    set.observed_values.resize(most);
    if (weights) set.weight_values.resize(most);
    set.place_values.resize(most + 1);
    set.slot_values.resize(most);
    if (differences) set.reference_values.resize(most);
    set.brackets = set.bracket_values;
    set.times = set.time_values;
    set.observed = set.observed_values;
    set.weights = set.weight_values;
    set.places = set.place_values;
    set.slot = set.slot_values;
    set.reference_slot = set.reference_values;
    scratch.resize(most_requests);
}

// The room cut to what the file held.
void fit_room(observation_set& set, bool differences, bool weights) {
    set.brackets = set.brackets.first(set.requests);
    set.times = set.times.first(set.requests);
    set.slot = set.slot.first(set.count);
    set.observed = set.observed.first(set.count);
    if (weights) set.weights = set.weights.first(set.count);
    set.places = set.places.first(set.count);
    if (differences) set.reference_slot = set.reference_slot.first(set.count);
}

// The observation file as it is read, row by row.
// Until they are moved to their slots, `times` holds by request in the
// file's order its time as given, on its own axis, and the scratch its
// series, with the bit `dated` for a date; `slot` and `reference_slot` the
// requests of each observation.
struct set_reading {
    observation_set& set;
    std::vector<request_scratch>& scratch;
    series_list& series;
    bool differences = false;
    bool weights = false;
    series_names names{};
    observation_fields fields{};
    observation_values values{};
    std::string name_bytes{};
    // The first request at a model time, and the first at a date: those a
    // message names when both come and no start places model times on the
    // calendar. Each is named "line 2, time "1.0"" or "line 3, reference
    // time ...".
    std::string first_model{};
    std::string first_date{};
    std::string error{};
};

std::uint32_t add_request(set_reading& reading, std::size_t series, time_point time, std::string_view text) {
    observation_set& set = reading.set;
    const bool calendar = time.on == time_point::axis::calendar;
    std::string& first = calendar ? reading.first_date : reading.first_model;
    if (first.empty()) {
        const observation_fields& fields = reading.fields;
        const bool reference = !fields.reference_time.empty() && text.data() == fields.reference_time.data();
        first = "line " + std::to_string(fields.line) + (reference ? ", reference time " : ", time ") + in_quotes(text);
    }
    set.times[set.requests] = time.value;
    reading.scratch[set.requests].series = static_cast<std::uint32_t>(series) | (calendar ? dated : 0);
    return static_cast<std::uint32_t>(set.requests++);
}

// Takes the observation of the row just read. False, with the error set,
// for one the run cannot take.
bool take_observation(set_reading& reading) {
    observation_set& set = reading.set;
    const observation_fields& fields = reading.fields;
    const observation_values& values = reading.values;
    std::string& error = reading.error;
    if (!find_series(reading.names, fields.series, reading.series, error)) {
        error = "line " + std::to_string(fields.line) + ": " + error;
        return false;
    }
    const std::size_t own_series = reading.names.last_index;
    if (!read_observation_values(fields, reading.values, error)) return false;
    if (!fields.name.empty() && !take_given_name(set, fields, reading.name_bytes, error)) return false;
    std::size_t reference_series = own_series;
    if (!fields.reference_series.empty()) {
        if (!find_series(reading.names, fields.reference_series, reading.series, error)) {
            error = "line " + std::to_string(fields.line) + ": the reference: " + error;
            return false;
        }
        reference_series = reading.names.last_index;
    }
    if (set.requests + 2 >= dated) {
        error = "line " + std::to_string(fields.line) + ": more observations than a run takes";
        return false;
    }
    set.observed[set.count] = values.observed;
    if (reading.weights) set.weights[set.count] = values.weight;
    set.slot[set.count] = add_request(reading, own_series, values.time, fields.time);
    if (reading.differences) {
        set.reference_slot[set.count] =
            is_difference(fields)
                ? add_request(reading, reference_series, values.has_reference_time ? values.reference_time : values.time,
                              values.has_reference_time ? fields.reference_time : fields.time)
                : no_reference;
    }
    ++set.count;
    return true;
}

}  // namespace

std::size_t series_of_slot(const observation_set& set, std::uint32_t slot) {
    return static_cast<std::size_t>(std::upper_bound(set.first_slot.begin(), set.first_slot.end(), slot) -
                                    set.first_slot.begin()) - 1;
}

int read_observations(const message_sink& messages, const observation_input& input, const std::string& file,
                      const calendar_start& start, series_list& series, observation_set& set,
                      std::vector<request_scratch>& scratch) {
    const bool utf8_names = set.utf8_names;  // the caller's
    set = observation_set{};
    set.utf8_names = utf8_names;
    set_reading reading{set, scratch, series};
    const auto refused = [&] {
        return usage_error(messages, "the observation file " + in_brackets(file) + ", " + reading.error);
    };
    observation_reader reader;
    if (!start_observations(reader, input, reading.error)) return refused();
    for (std::size_t i = 0; i < series.series.size(); ++i) reading.names.index.emplace(series_name(series, i), i);
    reading.differences = has_differences(reader);
    reading.weights = reader.weight >= 0;
    make_room(set, input.columns != nullptr ? input.columns->rows : line_count(input.text), reading.differences, reading.weights, scratch);
    while (next_observation(reader, reading.fields, set.places[set.count], reading.error)) {
        if (!take_observation(reading)) return refused();
    }
    if (!reading.error.empty()) return refused();
    const bool any_date = !reading.first_date.empty();
    if (any_date && !reading.first_model.empty() && !start.given) {
        return usage_error(messages, needs_start("the observation file " + in_brackets(file) + ", " +
                                                 reading.first_model + " and " + reading.first_date));
    }
    set.axis = any_date ? time_point::axis::calendar : time_point::axis::model;
    fit_room(set, reading.differences, reading.weights);
    return table_done;
}

void order_observations(observation_set& set, std::size_t series_count, const calendar_start& start,
                        std::vector<request_scratch>& scratch) {
    // Each request's slot: first in the file's order within its series,
    // then each series' requests sorted by time where they are not in
    // order already, ties in the file's order.
    set.first_slot.assign(series_count + 1, 0);
    for (std::size_t r = 0; r < set.requests; ++r) ++set.first_slot[(scratch[r].series & ~dated) + 1];
    for (std::size_t s = 1; s < set.first_slot.size(); ++s) set.first_slot[s] += set.first_slot[s - 1];
    std::vector<std::uint32_t> next(set.first_slot.begin(), set.first_slot.end() - 1);
    // By request, then: its slot, where its time and its number are moved.
    for (std::uint32_t r = 0; r < set.requests; ++r) {
        const std::uint32_t series_bits = scratch[r].series;
        const time_point given{series_bits & dated ? time_point::axis::calendar : time_point::axis::model, set.times[r]};
        const std::uint32_t slot = next[series_bits & ~dated]++;
        scratch[r].series = slot;
        scratch[slot].time = *on_axis(given, set.axis, start);
        scratch[slot].request = r;
    }
    for (std::size_t k = 0; k < set.requests; ++k) set.times[k] = scratch[k].time;
    const auto slot_of = [&](std::uint32_t request) -> std::uint32_t& { return scratch[request].series; };
    std::vector<timed_request> by_time;
    std::vector<timed_request> run;
    std::vector<timed_request> rest;
    for (std::size_t s = 0; s + 1 < set.first_slot.size(); ++s) {
        const auto times = set.times.subspan(set.first_slot[s], set.first_slot[s + 1] - set.first_slot[s]);
        if (std::is_sorted(times.begin(), times.end())) continue;
        by_time.clear();
        for (std::uint32_t k = set.first_slot[s]; k < set.first_slot[s + 1]; ++k) {
            by_time.emplace_back(set.times[k], scratch[k].request);
        }
        sort_by_time(by_time, run, rest);
        for (std::size_t k = 0; k < by_time.size(); ++k) {
            times[k] = by_time[k].first;
            slot_of(by_time[k].second) = set.first_slot[s] + static_cast<std::uint32_t>(k);
        }
    }
    for (std::uint32_t& slot : set.slot) slot = slot_of(slot);
    for (std::uint32_t& slot : set.reference_slot) {
        if (slot != no_reference) slot = slot_of(slot);
    }
}

void start_naming(observation_namer& namer, const series_list& series, const observation_set& set) {
    namer = observation_namer{};
    namer.bases.resize(series.series.size());
    namer.counts.assign(series.series.size(), 0);
    // Made names are a base ending with '_' and a count: two series of
    // different bases never make one name, so only a name given, or a base
    // that two series share, needs looking up.
    std::unordered_map<std::string_view, std::size_t> base_of;
    bool bases_shared = false;
    for (std::size_t s = 0; s < series.series.size(); ++s) {
        namer.bases[s] = observation_name_base(series_name(series, s));
        bases_shared = !base_of.emplace(namer.bases[s], s).second || bases_shared;
    }
    namer.look_up = bases_shared || !set.taken.empty();
}

std::string_view observation_name(observation_namer& namer, observation_set& set, std::size_t series,
                                  std::string_view given) {
    if (!given.empty()) return given;
    const std::string& base = namer.bases[series];
    put_text(namer.made.data(), base);
    std::string_view made;
    do {
        const auto end = std::to_chars(namer.made.data() + base.size(), namer.made.data() + namer.made.size(),
                                       ++namer.counts[series]).ptr;
        made = std::string_view(namer.made.data(), static_cast<std::size_t>(end - namer.made.data()));
    } while (namer.look_up && set.taken.contains(std::string(made)));
    if (namer.look_up) set.taken.emplace(made, 0);
    namer.long_names += made.size() > classic_observation_name ? 1 : 0;
    return made;
}

}  // namespace korlix
