// Reading CSV text (RFC 4180): fields separated by commas, quoted with '"'
// when they hold a comma, a quote ("" for one) or a line end; lines end with
// LF or CR LF.
#pragma once

#include <cstddef>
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

// The next row that is not blank, its fields in `fields` (reused from row
// to row) and the line it begins on in `line`. False at the end of the
// text, or with `error` naming the line when a quote is not closed or text
// follows a closing quote.
bool next_csv_row(csv_cursor& cursor, std::vector<std::string>& fields, std::size_t& line, std::string& error);

}  // namespace korlix
