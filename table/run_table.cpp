/*
 * Guards the standard streams, parses the command line and hands the run to one of three modes, or
 * answers --help or --version without opening the transient file.
 */
#include "table/run_table.hpp"

#include "platform/console.hpp"
#include "table/input_files.hpp"
#include "table/list_mode.hpp"
#include "table/messages.hpp"
#include "table/observation_mode.hpp"
#include "table/options.hpp"
#include "table/run_files.hpp"
#include "table/table_mode.hpp"
#include "table/usage.hpp"

namespace korlix {

int run_table(std::span<const std::string> arguments) {
    // Before any file is opened, so that none takes the place of a closed
    // standard stream.
    started_without() = guard_standard_streams();
    forget_inputs();
    table_options options;
    std::string error;
    if (!parse_options(arguments, options, error)) return usage_error(error);
    if (options.help) {
        write_text(stdout, full_usage());
        return table_done;
    }
    if (options.version) {
        write_text(stdout, version_text());
        return table_done;
    }
    // --list is tested first, so it wins should observations be set as well; plain tables are what
    // remains.
    if (options.list != list_format::none) return run_list(options);
    if (!options.observations.empty()) return run_observations(options);
    return run_tables(options);
}

}  // namespace korlix
