// Observation files: the measurements a model is held against.
//
// CSV with a header line; columns by name, in any order, others ignored:
// series (required), time (required), observed, name, and for differences,
// weights and groups reference_series, reference_time, weight, group. Or a site sample file
// (.smp): "site date time value" per line, separated by white space, date
// DD/MM/YYYY, time HH:MM:SS, no header; the site is the series.
//
// A run reads the file row by row once, to gather the observations, and
// writes them in a second pass over the rows that does not split them
// again: of each observation it keeps the numbers it needs in between and
// where its fields lie.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/observations/csv_reader.hpp"
#include "table/run/options.hpp"
#include "table/run/text_file.hpp"
#include "timeaxis/time_axis.hpp"

namespace korlix {

// One observation as its file gives it, each field trimmed and empty when
// not given. The views last until the next row is read.
struct observation_fields {
    std::size_t line = 0;
    std::string_view name;
    std::string_view series;
    std::string_view time;
    std::string_view observed;
    // A difference: the value of `series` at `time` minus that of
    // reference_series (else series) at reference_time (else time).
    std::string_view reference_series;
    std::string_view reference_time;
    std::string_view weight;
    std::string_view group;
};

// Whether an observation is a difference.
inline bool is_difference(const observation_fields& fields) {
    return !fields.reference_series.empty() || !fields.reference_time.empty();
}

// Observations given as columns rather than as a file's text (a library's
// caller's rows): each column's head, as a file's header would name it, and
// its cells, a row's each, as a file's fields would hold them (UTF-8). They
// are read as a CSV file of those rows is, and its messages number a row as
// the file's line would be (the first row is line 2).
struct observation_columns {
    std::vector<std::string> heads;
    std::vector<std::vector<std::string>> cells;  // by column, each of `rows` cells
    std::size_t rows = 0;
};

// What observations are read from: a file's text, or columns given.
struct observation_input {
    std::string_view text;
    bool site_samples = false;
    const observation_columns* columns = nullptr;  // when not null, read in place of the text
};

// The longest group name (what classic PEST takes).
inline constexpr std::size_t longest_group = 20;

// A reading of an observation file's text.
struct observation_reader {
    bool site_samples = false;
    csv_cursor cursor;
    csv_row row;
    // The columns of a CSV file; -1 for one it does not have.
    std::ptrdiff_t series = -1;
    std::ptrdiff_t time = -1;
    std::ptrdiff_t observed = -1;
    std::ptrdiff_t name = -1;
    std::ptrdiff_t reference_series = -1;
    std::ptrdiff_t reference_time = -1;
    std::ptrdiff_t weight = -1;
    std::ptrdiff_t group = -1;
    std::size_t columns = 0;  // the header's fields: every line has as many
    // A row's fields as the plain reader finds them, reused from row to row.
    std::array<std::string_view, 32> unquoted_fields;
    std::string date_and_time;  // a site sample's, joined by a blank
    // Columns given: their rows, the next to read, and a row's cells.
    const observation_columns* given = nullptr;
    std::size_t next_row = 0;
    std::vector<std::string_view> given_row;
};

// Starts reading `input` (whose text or columns must outlive the reading),
// past the header of a CSV file. False, with `error` naming the line and
// what is wrong, when the header lacks a column the observations need.
bool start_observations(observation_reader& reader, const observation_input& input, std::string& error);

// The next observation into `fields`. False at the end, or with `error`
// naming the line and what is wrong when the row is no observation.
// Fields are checked only for their number and presence: the time and the
// observed value are read by the functions below.
bool next_observation(observation_reader& reader, observation_fields& fields, std::string& error);

// Where an observation's fields lie in the file's text, kept from its first
// reading so that the second need not split the row again: where the row's
// reading began (any blank lines before it included), and each field's
// offset from there and length (all but the series, which a run keeps
// otherwise). A row they cannot describe (a quoted field with doubled
// quotes, a site sample, a field 64 KiB or more from there) is read again
// from where its reading began.
struct field_places {
    std::uint64_t at = 0;
    std::array<std::uint16_t, 7> offset{};
    std::array<std::uint16_t, 7> size{};  // size[0] is read_again for a row read again
};

inline constexpr std::uint16_t read_again = UINT16_MAX;

// The places of the fields of the row `reader` read last, whose reading
// began at `row_at`, into `places`.
void places_of(const observation_reader& reader, const observation_fields& fields, std::size_t row_at,
               field_places& places);

// next_observation, with the places of the fields read into `places`: as
// places_of finds them, but a row on one line without quotes (as most are)
// is read, and its places found, without the general reader.
bool next_observation(observation_reader& reader, observation_fields& fields, field_places& places, std::string& error);

// The fields at `places` in the text `reader` reads; the line is not kept
// (0). A row to read again is read, as next_observation reads it.
void fields_at(observation_reader& reader, const field_places& places, observation_fields& fields);

// The observation's time; empty, with `error` naming the line, when it is
// neither a model time nor a date.
std::optional<time_point> observation_time(const observation_fields& fields, std::string& error);

// False, with `error` naming the line, when the observed value is given but
// is no number; otherwise true, with the value in `observed` when given.
bool observed_value(const observation_fields& fields, std::optional<double>& observed, std::string& error);

// Whether the file has a column of differences (reference_series or
// reference_time).
inline bool has_differences(const observation_reader& reader) {
    return reader.reference_series >= 0 || reader.reference_time >= 0;
}

// The reference time of a difference when it is given; empty, with `error`
// naming the line, when it is neither a model time nor a date.
bool reference_time(const observation_fields& fields, std::optional<time_point>& time, std::string& error);

// The observation's weight: 1 when not given. False, with `error` naming
// the line, when it is no number, negative, or not finite.
bool observation_weight(const observation_fields& fields, double& weight, std::string& error);

// False, with `error` naming the line, when a group is given that is not
// letters, digits and '_' (ASCII), or longer than 20 characters.
bool group_is_valid(const observation_fields& fields, std::string& error);

// An observation's numbers.
struct observation_values {
    time_point time;
    double observed = 0;  // NaN when not given
    bool has_reference_time = false;
    time_point reference_time;
    double weight = 1;
};

// The time, the observed value, the reference time and the weight, read as
// the functions above read them, and the group checked. False, with
// `error` as the first of them that fails (in that order) sets it, when
// one is wrong.
bool read_observation_values(const observation_fields& fields, observation_values& values, std::string& error);

// The observation's group in lower case: as given, or made from the data
// type of its series (`type`): its letters and digits in lower case, "obs"
// when none is left, with "_diff" after it for a difference.
std::string observation_group(const observation_fields& fields, std::string_view type);

// Reads the observation file `path` (standard input for "-") into `text`,
// with room for `room(size)` bytes after its `size` bytes; when `given` is
// not null, takes its bytes as the file's (a library's caller's rows),
// named `path` in messages. Returns table_done, or the exit status after a
// message naming the file.
int read_observation_text(run_state& run, const std::string& path, std::size_t (*room)(std::size_t size),
                          text_in_block& text, const std::string* given = nullptr);

// Whether the observation file `path` is read as a site sample file: as
// --observations-format says, or by its extension .smp.
bool is_site_sample_file(observation_format format, std::string_view path);

}  // namespace korlix
