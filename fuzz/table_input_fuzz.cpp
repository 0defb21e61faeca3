// libFuzzer target for what korlix-table reads besides the transient file.
// The first byte chooses what the rest is:
//   0: a command line, its arguments separated by NUL bytes, then the
//      series it names;
//   1: the bytes of a series file, as a file of any encoding would hold them;
//   2, 3: the bytes of an observation file, as CSV (its columns, field
//      counts, numbers at the edges, differences, weights and groups) or as
//      a site sample file.
// Whatever they hold, nothing crashes or trips a sanitizer, and every input
// is either refused with a message or taken; what is taken is sound: no
// series has a data type that holds ':' or a character a CSV cell would
// have to quote, and no name holds a blank or a character a file name or a
// CSV cell cannot hold.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/number_rules.hpp"
#include "table/observations/observation_file.hpp"
#include "table/run/options.hpp"
#include "table/run/series_list.hpp"
#include "table/run/text_file.hpp"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

// How much a list held before a call.
struct list_sizes {
    std::size_t series = 0;
    std::size_t types = 0;
    std::size_t names = 0;
};

list_sizes sizes_of(const korlix::series_list& list) {
    return {list.series.size(), list.types.size(), list.names.size()};
}

// Series taken must be sound; a refusal must say why. Only what the call
// added is looked at: the list may hold millions.
void check_series(bool taken, list_sizes before, const korlix::series_list& list, const std::string& error) {
    if (!taken) {
        check(!error.empty());
        return;
    }
    check(list.type_index.size() == list.types.size());
    for (std::size_t t = before.types; t < list.types.size(); ++t) {
        check(list.types[t].find_first_of(":,\"\r\n") == std::string::npos);
    }
    for (std::size_t n = before.names; n < list.names.size(); ++n) {
        check(list.names[n].find_first_of("/\\:*?\"<>|,= \t\r\n") == std::string::npos);
    }
    for (std::size_t i = before.series; i < list.series.size(); ++i) {
        check(list.series[i].type < list.types.size());
        check(list.series[i].name == korlix::no_name || list.series[i].name < list.names.size());
    }
}

void fuzz_command_line(std::string_view bytes) {
    std::vector<std::string> arguments;
    for (std::size_t start = 0;;) {
        const std::size_t end = bytes.find('\0', start);
        arguments.emplace_back(bytes.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    korlix::table_options options;
    std::string error;
    if (!korlix::parse_options(arguments, options, error)) {
        check(!error.empty());
        return;
    }
    korlix::series_list series;
    for (const korlix::series_source& given : options.series) {
        if (given.is_file) continue;
        error.clear();
        const list_sizes before = sizes_of(series);
        const bool taken = korlix::add_series(given.text, series, error);
        check_series(taken, before, series, error);
        if (!taken) {
            // A refused series adds nothing.
            const list_sizes after = sizes_of(series);
            check(after.series == before.series && after.types == before.types && after.names == before.names);
            return;
        }
    }
    error.clear();
    if (!korlix::names_are_unique(series, error)) check(!error.empty());
}

void fuzz_series_file(std::string_view bytes) {
    std::string text;
    std::string error;
    if (!korlix::decode_text_file(std::string(bytes), text, error)) {
        check(!error.empty());
        return;
    }
    korlix::series_list series;
    check_series(korlix::add_series_file(text, series, error), list_sizes{}, series, error);
}

// Observations read have a series and lines that ascend; a time and an
// observed value are taken exactly when they read, and refused with a
// message otherwise.
void fuzz_observation_file(std::string_view bytes, bool smp) {
    std::string text;
    std::string error;
    if (!korlix::decode_text_file(std::string(bytes), text, error)) {
        check(!error.empty());
        return;
    }
    korlix::observation_reader reader;
    if (!korlix::start_observations(reader, korlix::observation_input{text, smp}, error)) {
        check(!error.empty());
        return;
    }
    // The columns read are distinct ones of the header.
    if (!smp) {
        const std::ptrdiff_t columns[] = {reader.series, reader.time, reader.observed, reader.name};
        for (std::size_t a = 0; a < 4; ++a) {
            check(columns[a] < static_cast<std::ptrdiff_t>(reader.columns));
            for (std::size_t b = a + 1; b < 4; ++b) check(columns[a] < 0 || columns[a] != columns[b]);
        }
    }
    // A run gathers the rows with the plain reader where it can: the same
    // fields, lines and errors.
    korlix::observation_reader gathering = reader;
    korlix::observation_fields fields;
    std::size_t last_line = 0;
    for (;;) {
        korlix::observation_fields gathered;
        korlix::field_places places;
        std::string gathering_error;
        const bool gathered_one = korlix::next_observation(gathering, gathered, places, gathering_error);
        if (!korlix::next_observation(reader, fields, error)) {
            check(!gathered_one && gathering_error == error);
            break;
        }
        check(gathered_one && gathered.line == fields.line && gathering.cursor.at == reader.cursor.at);
        for (const auto member : {&korlix::observation_fields::name, &korlix::observation_fields::series,
                                  &korlix::observation_fields::time, &korlix::observation_fields::observed,
                                  &korlix::observation_fields::reference_series,
                                  &korlix::observation_fields::reference_time, &korlix::observation_fields::weight,
                                  &korlix::observation_fields::group}) {
            check(gathered.*member == fields.*member);
        }
        check(!fields.series.empty() && fields.line > last_line);
        // Every line taken has the header's fields, no more, no fewer.
        if (!smp) check(reader.row.fields.size() == reader.columns);
        last_line = fields.line;
        for (const std::string_view field : {fields.name, fields.series, fields.time, fields.observed}) {
            check(field.empty() || (!korlix::is_white_space(field.front()) && !korlix::is_white_space(field.back())));
        }
        std::string time_error;
        const bool time_read = korlix::observation_time(fields, time_error).has_value();
        check(time_read == time_error.empty() && time_read == korlix::read_time(fields.time).has_value());
        std::optional<double> observed;
        std::string value_error;
        const bool value_read = korlix::observed_value(fields, observed, value_error);
        check(value_read == value_error.empty());
        if (value_read) check(observed.has_value() == !fields.observed.empty());
        // A number taken is one a double holds: never an infinity.
        if (observed) check(std::isfinite(*observed));
        // A weight taken is a finite number of zero or more; a group taken
        // is what a control file takes, given or made.
        double weight = -1;
        std::string weight_error;
        if (korlix::observation_weight(fields, weight, weight_error)) {
            check(std::isfinite(weight) && weight >= 0 && weight_error.empty());
        } else {
            check(!weight_error.empty());
        }
        std::string group_error;
        if (korlix::group_is_valid(fields, group_error)) {
            const std::string group = korlix::observation_group(fields, fields.series);
            check(!group.empty() && group.size() <= korlix::longest_group);
            for (const char c : group) check((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
        } else {
            check(!group_error.empty());
        }
        std::optional<korlix::time_point> reference;
        std::string reference_error;
        const bool reference_read = korlix::reference_time(fields, reference, reference_error);
        check(reference_read == reference_error.empty() && reference.has_value() == (reference_read && !fields.reference_time.empty()));
        if (const std::optional<korlix::time_point> time = korlix::read_time(fields.time)) {
            check(std::isfinite(time->value));
        }
        // All of them read at once, as a run reads them: the first error, or
        // every value as read one by one.
        korlix::observation_values values;
        std::string values_error;
        const bool all_read = korlix::read_observation_values(fields, values, values_error);
        const std::string first_error = !time_error.empty()        ? time_error
                                        : !value_error.empty()     ? value_error
                                        : !reference_error.empty() ? reference_error
                                        : !weight_error.empty()    ? weight_error
                                                                   : group_error;
        check(all_read == first_error.empty() && values_error == first_error);
        if (all_read) {
            const korlix::time_point time = *korlix::read_time(fields.time);
            check(values.time.on == time.on && std::bit_cast<std::uint64_t>(values.time.value) ==
                                                    std::bit_cast<std::uint64_t>(time.value));
            check(observed ? std::bit_cast<std::uint64_t>(values.observed) == std::bit_cast<std::uint64_t>(*observed)
                           : std::isnan(values.observed));
            check(values.has_reference_time == reference.has_value() &&
                  (!reference || (values.reference_time.on == reference->on &&
                                  std::bit_cast<std::uint64_t>(values.reference_time.value) ==
                                      std::bit_cast<std::uint64_t>(reference->value))));
            check(std::bit_cast<std::uint64_t>(values.weight) == std::bit_cast<std::uint64_t>(weight));
        }
        error.clear();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        fuzz_command_line(bytes);
        break;
    case 1:
        fuzz_series_file(bytes);
        break;
    default:
        fuzz_observation_file(bytes, data[0] % 4 == 3);
        break;
    }
    return 0;
}
