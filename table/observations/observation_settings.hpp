// What an observation run takes of korlix-table's options, read once and
// checked before anything is read.
#pragma once

#include <string>
#include <vector>

#include "table/run/messages.hpp"
#include "table/run/options.hpp"
#include "table/run/time_options.hpp"

namespace korlix {

// The run's own settings; where its sink writes is the sink's.
struct observation_settings {
    std::string source;                 // the transient file as given ("-": standard input)
    std::vector<series_source> series;  // --series: series files besides the observations' own
    std::string observations;           // the observation file as given ("-": standard input)
    bool site_samples = false;          // read as a site sample file
    time_settings times;
    std::string from, to;               // the window as given, for messages
    std::string missing;                // --missing: written where no value is simulated; empty: none
    bool allow_missing = false;         // such a value may be left empty
    bool every_value = false;           // an instruction file is written: every value is needed
    bool workbook = false;              // the table is a workbook: its sheet's rows are counted
    bool strict = false;                // a series without records fails the run
    bool fortran_whole = false;         // values in Fortran's forms read whole
    unsigned threads = 2;               // that read the file (scan_threads)
};

// The settings of an observation run on `options`. Returns table_done, or
// the exit status after a message.
int read_observation_settings(const message_sink& messages, const table_options& options,
                              observation_settings& settings);

}  // namespace korlix
