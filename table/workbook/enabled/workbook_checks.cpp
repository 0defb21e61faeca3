// The workbooks' checks before anything is written, in a file of their own:
// a run that writes no workbook (a library's call) links none of
// libxlsxwriter.
#include "table/run/messages.hpp"
#include "table/workbook/enabled/observation_workbook.hpp"
#include "table/workbook/excel_sheets.hpp"
#include "table/workbook/workbook.hpp"

namespace korlix {

int check_workbooks_built(const message_sink&) { return table_done; }

std::string workbook_support() { return "built in (libxlsxwriter " LXW_VERSION ")"; }

int check_table_workbook(const message_sink& messages, std::size_t series) {
    if (series < sheet_columns) return table_done;
    return usage_error(messages, "a workbook sheet holds " + std::to_string(sheet_columns - 1) +
                                     " series beside its labels, not " + std::to_string(series) +
                                     ": write --format long, or fewer series");
}

int check_observation_workbook(const message_sink& messages, std::size_t observations) {
    if (observation_sheet_fits(observations)) return table_done;
    return usage_error(messages, "a workbook sheet holds 1,048,575 observations below its header, not " +
                                     std::to_string(observations) +
                                     ": write CSV (-o NAME.csv), or split the observation file");
}

}  // namespace korlix
