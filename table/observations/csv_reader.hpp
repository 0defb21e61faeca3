// Reading CSV text (RFC 4180): fields separated by commas, quoted with '"'
// when they hold a comma, a quote ("" for one) or a line end; lines end with
// LF or CR LF.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korlix {

// Where a reading stands in the text.
struct csv_cursor {
    std::string_view text;
    std::size_t at = 0;
    std::size_t line = 1;  // of `at`, from 1
};

// A row's fields, reused from row to row: views into the text, or into
// `unquoted` for a quoted field that holds a doubled quote. They last until
// the next row is read.
struct csv_row {
    std::vector<std::string_view> fields;
    std::string unquoted;
    std::vector<std::size_t> unquoted_ends;  // where each field of `unquoted` ends; internal
};

// The next row that is not blank, into `row`, and the line it begins on in
// `line`. False at the end of the text, or with `error` naming the line when
// a quote is not closed or text follows a closing quote.
bool next_csv_row(csv_cursor& cursor, csv_row& row, std::size_t& line, std::string& error);

// The next line as a row when it holds no quote and at most fields.size()
// fields: its fields (as the line holds them, blanks included) into
// `fields`, and their count; a blank line is a row of one field. 0, having
// read nothing, for any other line (and at the end of the text).
std::size_t next_unquoted_row(csv_cursor& cursor, std::span<std::string_view> fields);

}  // namespace korlix
