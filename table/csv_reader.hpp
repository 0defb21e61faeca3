// Reading CSV text (RFC 4180): fields separated by commas, quoted with '"'
// when they hold a comma, a quote ("" for one) or a line end; lines end with
// LF or CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korlix {

struct csv_row {
    std::size_t line = 0;  // where the row begins, from 1
    std::vector<std::string> fields;
};

// The rows of `text`, blank lines passed over. False, with `error` naming
// the line, when a quote is not closed or text follows a closing quote.
bool read_csv_rows(std::string_view text, std::vector<csv_row>& rows, std::string& error);

}  // namespace korlix
