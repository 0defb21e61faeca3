// The observations gathered: the observation file read into a set of
// requests (a value wanted of a series at a time), with the series it
// names, and the scan of the transient file begun, so that its second
// part is read while the requests are ordered and the outputs checked.
#pragma once

#include <string_view>

#include "table/observations/observation_file.hpp"
#include "table/observations/observation_set.hpp"
#include "table/observations/observation_settings.hpp"
#include "table/run/files.hpp"
#include "table/run/options.hpp"
#include "table/run/run_state.hpp"
#include "table/run/series.hpp"
#include "table/run/time_options.hpp"
#include "table/scan/source_scan.hpp"

namespace korlix {

struct gathered_observations {
    text_in_block file;  // the file's text, and after it, in the same memory, its observations
    observation_input input;  // the file's text, or the columns given
    observation_set set;
    observation_namer namer;
    prepared_series run;
};

// The transient file and its scan, begun once the series are known.
struct transient_scan {
    transient_file source;
    started_scan started;  // ends (its thread joined) before the file closes
};

// What a library's caller gives in place of the command line's: the
// observation file's text or its columns, and the series, read already.
struct given_inputs {
    const std::string* observation_text = nullptr;
    const observation_columns* columns = nullptr;
    const series_list* series = nullptr;
    // Names come back as UTF-8 (a library's caller): series and observation
    // names need not fit the transient file's code page.
    bool utf8_names = false;
};

// Reads the observations' rows with the series they name, begins the scan
// and orders the requests as the scan fills them. Returns table_done, or
// the exit status after a message.
int gather(run_state& state, const observation_settings& settings, gathered_observations& gathered,
           transient_scan& scan, const given_inputs& given = {});

}  // namespace korlix
