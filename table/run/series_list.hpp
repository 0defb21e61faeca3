// The series korlix-table extracts, as the command line and series files
// give them: [NAME=]TYPE:NUMBERS, NUMBERS a comma list of numbers and
// ranges (7,12,100..120).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace korlix {

// One series: its data type and its given name as indexes into the list's
// texts, which each type and name holds once, and its number. A range of
// ten million numbers is ten million series: each is kept small.
inline constexpr std::uint32_t no_name = UINT32_MAX;

struct table_series {
    std::uint32_t type = 0;        // index in series_list::types
    std::uint32_t name = no_name;  // index in series_list::names
    std::int32_t number = 0;
};

struct series_list {
    std::vector<table_series> series;
    std::vector<std::string> types;  // as given, each once
    std::vector<std::string> names;  // as given
    std::unordered_map<std::string, std::uint32_t> type_index;
    // The series "TYPE:*" given, by their index in `series`: each holds
    // its place for every number the transient file holds of its type,
    // until a first pass over the file resolves it.
    std::vector<std::size_t> every_number;
};

inline const std::string& series_type(const series_list& list, std::size_t i) {
    return list.types[list.series[i].type];
}

// Its name: the given one, or TYPE:NUMBER.
std::string series_name(const series_list& list, std::size_t i);

// Numbers in one run, all series together: a typo in a range cannot take
// all memory.
inline constexpr std::size_t most_numbers = 10'000'000;

// Adds the series of one SERIES text to `series`. False, with `error` set,
// when it is not a series.
bool add_series(std::string_view text, series_list& list, std::string& error);

// Adds the series of `numbers`, of data type `type`, as a SERIES text of
// them would. False, with `error` set, for a type a SERIES cannot give.
bool add_series_numbers(std::string_view type, std::span<const std::int32_t> numbers, series_list& list,
                        std::string& error);

// Adds the series of a series file's text: one SERIES a line; blank lines and
// lines that begin with '#' are passed over. `error` names the line.
bool add_series_file(std::string_view text, series_list& list, std::string& error);

// Puts in place of each "TYPE:*" of `list` the numbers `numbers_of(type)`
// gives (the type as given), in their order. False, with `error` set, when
// they are more than a run takes.
bool place_every_number(series_list& list,
                          const std::function<std::vector<std::int32_t>(const std::string& type)>& numbers_of,
                          std::string& error);

// False, with `error` set, when two series carry the same given name.
bool names_are_unique(const series_list& list, std::string& error);

}  // namespace korlix
