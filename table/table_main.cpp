// korlix-table: many time series out of one transient file, in one pass.
// Its entry: the command line read, then the mode it asks for.
#include <span>
#include <string>

#include "platform/console.hpp"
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

int program_main(std::span<const std::string> arguments) {
    // Before any file is opened, so that none takes the place of a closed
    // standard stream.
    run_state run;
    run.started_without = guard_standard_streams();
    table_options options;
    std::string error;
    if (!parse_options(arguments, options, error)) return usage_error(error);
    if (options.help) {
        write_text(stdout, full_usage());
        return table_done;
    }
    if (options.version) {
        write_text(stdout, version_text(workbook_support()));
        return table_done;
    }
    if (options.list != list_format::none) return run_list(options, run);
    if (!options.observations.empty()) return run_observations(options, run);
    return run_tables(options, run);
}

}  // namespace korlix
