// korlix-table --list: what a transient file holds, for a person (aligned
// columns) or for scripts (CSV, one line per data type; JSON, everything).
#pragma once

#include <string>

#include "extract/file_summary.hpp"
#include "table/run/options.hpp"
#include "table/run/run_state.hpp"

namespace korlix {

// The report of `summary` for the file named `source`.
std::string list_report(const file_summary& summary, const std::string& source, list_format format,
                        value_digits digits = value_digits::six);

// A file's text as UTF-8, whatever its encoding (bytes that are no UTF-8
// in the code page either are taken as Latin-1).
std::string readable(std::string_view bytes);

// Whether a SERIES can name the type: it can stand in one (four
// characters, none of : , " or a line end), and its text as readable()
// gives it is its bytes in the transient file's encoding.
bool type_is_nameable(const std::string& key);

// Whether a type holds every number from its lowest to its highest.
bool numbers_are_gapless(const type_summary& type);

// Why `summary` is of no transient file; empty when it is one.
std::string not_transient_because(const file_summary& summary);

// When `summary` is of no transient file, says so; table_file_failed then
// with `strict`, else table_done.
int report_not_transient(const message_sink& messages, const file_summary& summary, const std::string& source,
                         bool strict);

// Returns the exit status.
int run_list(const table_options& options, run_state& state);

}  // namespace korlix
