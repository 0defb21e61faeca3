// korlix-table: many time series out of one transient file, in one pass.
// Its entry: the command line read, then the mode it asks for.
#include <span>
#include <string>

#include "platform/console.hpp"
#include "platform/open_files.hpp"
#include "platform/program_entry.hpp"
#include "table/run/run_state.hpp"
#include "table/list/list_mode.hpp"
#include "table/run/messages.hpp"
#include "table/observations/observations_mode.hpp"
#include "table/run/options.hpp"
#include "table/run/files.hpp"
#include "table/tables/tables_mode.hpp"
#include "table/run/usage.hpp"
#include "table/workbook/workbook.hpp"

namespace korlix {

namespace {

// Where standard error is the transient file itself (a shell's
// `2>> run.trn`), the run's messages would be written into the file it
// reads: they go nowhere, and only the exit status tells.
void keep_messages_out_of(const std::string& source) {
    if (source.empty() || source == "-") return;
    std::FILE* const file = open_source(path_from_argument(source));
    if (file == nullptr) return;
    if (same_open_file(file, stderr)) silence_standard_error();
    std::fclose(file);
}

}  // namespace

int program_main(std::span<const std::string> arguments) {
    // Before any file is opened, so that none takes the place of a closed
    // standard stream.
    run_state run;
    run.started_without = guard_standard_streams();
    table_options options;
    std::string error;
    const bool parsed = parse_options(arguments, options, error);
    keep_messages_out_of(options.source);
    if (!parsed) return usage_error(run.messages, error);
    if (options.help) {
        write_text(stdout, full_usage());
        return table_done;
    }
    if (options.version) {
        write_text(stdout, version_text(workbook_support()));
        return table_done;
    }
    if (options.list != list_format::none) return exit_status(run_list(options, run));
    if (!options.observations.empty()) return exit_status(run_observations(options, run));
    return exit_status(run_tables(options, run));
}

}  // namespace korlix
