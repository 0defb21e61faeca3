// The workbooks' entries in a build without libxlsxwriter: each refuses.
#include "table/workbook/workbook.hpp"

#include "table/run/messages.hpp"

namespace korlix {

namespace {

// Gives the message and the exit status in one, so callers can return it as it is.
int refuse(const message_sink& messages) {
    return usage_error(messages, "this korlix-table was built without workbooks (libxlsxwriter); write CSV instead");
}

}  // namespace

// Empty, but defined: the closer below needs a complete type to delete.
struct table_workbook {};

void table_workbook_closer::operator()(table_workbook* workbook) const noexcept { delete workbook; }

int check_workbooks_built(const message_sink& messages) { return refuse(messages); }

std::string workbook_support() { return "not built in (no libxlsxwriter)"; }

int check_table_workbook(const message_sink& messages, std::size_t) { return refuse(messages); }

// Leaves the caller's pointer as it was. The failing status ends a table run before it asks for a
// sink or finishes a workbook.
int open_table_workbook(const message_sink& messages, std::FILE*, const std::string&, const prepared_series&,
                        table_workbook_ptr&) {
    return refuse(messages);
}

// An empty sink, there so that callers link.
record_sink table_workbook_sink(table_workbook&) { return record_sink{}; }

int finish_table_workbook(table_workbook_ptr, bool) { return table_usage; }  // never opened

int check_observation_workbook(const message_sink& messages, std::size_t) { return refuse(messages); }

// Ignores the rows and the fit, and writes nothing.
int write_observation_workbook(const message_sink& messages, std::FILE*, const std::string&,
                               const std::vector<observation_row>&, bool, const number_sheet&) {
    return refuse(messages);
}

}  // namespace korlix
