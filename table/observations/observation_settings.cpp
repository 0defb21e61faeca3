/*
 * Turns the options of an observation run into the settings it works from, refusing combinations
 * that cannot hold together. The checks come first, and the first one to fail ends the call with
 * its message and exit status. The copy that follows makes no further checks, so settings are
 * complete only when table_done comes back.
 */
#include "table/observations/observation_settings.hpp"

#include "table/observations/observation_file.hpp"
#include "table/scan/two_parts.hpp"
#include "table/workbook/workbook.hpp"

namespace korlix {

int read_observation_settings(const message_sink& messages, const table_options& options,
                              observation_settings& settings) {
    if (const int status = read_time_settings(messages, options, settings.times); status != table_done) return status;
    if (options.format == table_format::workbook && !options.instructions.empty()) {
        return usage_error(messages, "an instruction file reads a CSV table: --instructions takes no workbook");
    }
    if (options.format == table_format::workbook) {
        if (const int status = check_workbooks_built(messages); status != table_done) return status;
    }
    // The value itself is checked before its clash with --allow-missing, so with both given a bad
    // value is what gets reported.
    if (!options.missing.empty()) {
        if (std::string problem = time_value_problem("--missing", options.missing); !problem.empty()) {
            return usage_error(messages, problem);
        }
        if (options.allow_missing) {
            return usage_error(messages, "--missing fills what --allow-missing leaves empty: give one");
        }
    }
    if (options.allow_missing && !options.instructions.empty()) {
        return usage_error(messages,
                           "an instruction file needs every simulated value: --allow-missing takes no --instructions "
                           "(--missing VALUE fills them)");
    }
    settings.source = options.source;
    settings.series = options.series;
    settings.observations = options.observations;
    settings.site_samples = is_site_sample_file(options.observations_format, options.observations);
    settings.from = options.from;
    settings.to = options.to;
    settings.missing = options.missing;
    settings.allow_missing = options.allow_missing;
    // When this is true, the checks above have ruled out a workbook and allow_missing; `missing`
    // may still hold a value to fill the gaps with.
    settings.every_value = !options.instructions.empty();
    settings.workbook = options.format == table_format::workbook;
    settings.strict = options.strict;
    settings.fortran_whole = options.fortran_exponents;
    settings.threads = scan_threads(options.threads);
    return table_done;
}

}  // namespace korlix
