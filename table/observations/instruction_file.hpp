// Observation names, and the instruction file with which calibration
// programs (PEST, PEST++) read each observation's simulated value from the
// observation table.
//
// The table has one line per observation after its header:
//   name,series,time,simulated,observed,residual[,reference_series,reference_time]
// and the instruction for observation NAME on it is
//   l1 ~NAME,~ ~,~ ~,~ !NAME! ~,~ ~,~[ ~,~ ~,~]
// The line advance keeps the file's line order; the marker NAME, checks
// that the line is NAME's; two commas lead to the simulated value, which is
// read up to the next comma; a comma must follow it for every cell after
// it. A free read passes over commas, so when the simulated cell is empty it
// takes a later cell's number: the line then holds one comma too few after
// it, and the read fails loudly.
#pragma once

#include <string>
#include <string_view>

namespace korlix {

// The longest observation name; names longer than classic PEST's limit
// get a warning.
inline constexpr std::size_t longest_observation_name = 200;
inline constexpr std::size_t classic_observation_name = 20;

// False, with `problem` set, when `name` cannot name an observation: empty,
// too long, holding a blank, a comma, a quote, the marker '~', '!' or a
// control character, or the reserved "dum".
bool is_observation_name(std::string_view name, std::string& problem);

// The beginning of the names made from a series' name, to which a count is
// added: lower case, letters, digits and '_' ("w12_" for w12_1, "pote_7_"
// for pote_7_2).
std::string observation_name_base(std::string_view series);

// `text` in lower case (ASCII), as names are compared.
std::string name_key(std::string_view text);

// The instruction file begins with "pif ~\n"; then, for each observation in
// the table's line order, its instruction, `after_header` for the first
// when the table has a header line; `cells_after` cells follow the
// simulated one on the table's lines.
void append_instruction(std::string& text, std::string_view name, bool after_header, std::size_t cells_after);

}  // namespace korlix
