// The workbooks' entries that write them, with libxlsxwriter.
#include "table/workbook/workbook.hpp"

#include "table/run/messages.hpp"
#include "table/workbook/enabled/observation_workbook.hpp"
#include "table/workbook/enabled/workbook_file.hpp"
#include "table/workbook/enabled/workbook_table.hpp"
#include "table/workbook/excel_sheets.hpp"

namespace korlix {

// `table` writes through a bare pointer to the library's workbook in `target`, so nothing may
// reach the table once the target is finished or discarded.
struct table_workbook {
    workbook_target target;
    workbook_table table;
};

void table_workbook_closer::operator()(table_workbook* workbook) const noexcept {
    discard_workbook(workbook->target);
    delete workbook;
}

int open_table_workbook(const message_sink& messages, std::FILE* source, const std::string& target,
                        const prepared_series& series, table_workbook_ptr& workbook) {
    workbook.reset(new table_workbook);
    if (const int status = open_workbook(messages, source, target, workbook->target); status != table_done) {
        delete workbook.release();  // nothing to discard: open_workbook cleaned up
        return status;
    }
    // The table keeps the address of `series` and reads it again for the charts, so `series` must
    // outlive the workbook.
    start_workbook_table(workbook->table, workbook->target.workbook, series);
    return table_done;
}

// The sink holds the address of the table inside the workbook, so it must not be used after
// finish_table_workbook, which frees it.
record_sink table_workbook_sink(table_workbook& workbook) { return record_sink{take_workbook_record, &workbook.table}; }

int finish_table_workbook(table_workbook_ptr workbook, bool read) {
    workbook_table& table = workbook->table;
    // Copied, like `cut` and `last_label` below, because the message about a full sheet is said
    // after the workbook is deleted.
    const message_sink messages = workbook->target.messages;
    finish_workbook_table(table);
    if (table.error != LXW_NO_ERROR) {
        say(messages, "writing the workbook failed: " + std::string(lxw_strerror(table.error)));
        return table_file_failed;  // the closer discards it
    }
    const bool cut = table.cut;
    const std::string last_label = table.last_label;
    // Finished or not, the target is closed now: nothing left to discard.
    const bool finished = finish_workbook(workbook->target);
    delete workbook.release();
    // With `read` false the finished workbook stays in place and the failing status is returned
    // before a cut sheet is mentioned.
    if (!finished || !read) return table_file_failed;
    // A cut needs a record after the sheet's last row: a table of exactly 1,048,575 rows below the
    // header is whole and ends in table_done.
    if (cut) {
        say(messages, "the workbook is full: its sheet ends at Excel's last row, 1,048,576, with the label " +
                          in_quotes(last_label) +
                          "; the records after it are not in it (--format long, or --from and --to, "
                          "take them all)");
        return table_file_failed;
    }
    return table_done;
}

int write_observation_workbook(const message_sink& messages, std::FILE* source, const std::string& target,
                               const std::vector<observation_row>& rows, bool differences, const number_sheet& fit) {
    workbook_target workbook;
    if (const int status = open_workbook(messages, source, target, workbook); status != table_done) return status;
    if (const lxw_error error = write_observation_sheets(workbook.workbook, rows, differences, fit);
        error != LXW_NO_ERROR) {
        say(messages, "writing the workbook failed: " + std::string(lxw_strerror(error)));
        // No closer guards this local target, so a failure here must discard it by hand;
        // finish_workbook cleans up after itself.
        discard_workbook(workbook);
        return table_file_failed;
    }
    return finish_workbook(workbook) ? table_done : table_file_failed;
}

}  // namespace korlix
