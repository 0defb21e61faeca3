// The series korlix-table extracts, as the command line and series files
// give them: [NAME=]TYPE:NUMBERS, NUMBERS a comma list of numbers and
// ranges (7,12,100..120).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korlix {

struct table_series {
    std::string name;  // the given name; empty when it has none
    std::string type;  // as given
    std::int32_t number = 0;
};

// Its name: the given one, or TYPE:NUMBER.
std::string series_name(const table_series& series);

// Numbers in one run, all series together: a typo in a range cannot take
// all memory.
inline constexpr std::size_t most_numbers = 10'000'000;

// Adds the series of one SERIES text to `series`. False, with `error` set,
// when it is not a series.
bool add_series(std::string_view text, std::vector<table_series>& series, std::string& error);

// Adds the series of a series file's text: one SERIES a line; blank lines and
// lines that begin with '#' are passed over. `error` names the line.
bool add_series_file(std::string_view text, std::vector<table_series>& series, std::string& error);

// False, with `error` set, when two series carry the same given name.
bool names_are_unique(const std::vector<table_series>& series, std::string& error);

}  // namespace korlix
