/*
 * Sets simulated values from the transient file beside observations and writes them as a table,
 * with an instruction file on request. The command line and the observation file are checked
 * first, then the transient file is read once, and output is opened after that. During the scan
 * take_observation_record places each record on one common time axis and hands it to its series,
 * which keeps the records around each observation's time; the values are worked out from these
 * afterwards. Names, times and simulated values are vectors in the order of the observation file,
 * and a series has the same index in the series list, the run and the scan.
 */
#include "table/observation_mode.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "extract/number_rules.hpp"
#include "platform/code_page.hpp"
#include "platform/open_files.hpp"
#include "table/instruction_file.hpp"
#include "table/messages.hpp"
#include "table/observation_file.hpp"
#include "table/run_files.hpp"
#include "table/run_series.hpp"
#include "table/series_report.hpp"
#include "table/source_scan.hpp"
#include "table/table_output.hpp"
#include "table/time_window.hpp"
#include "timeaxis/interpolation.hpp"

#ifdef KORLIX_WORKBOOKS
#include "table/observation_workbook.hpp"
#include "table/workbook_file.hpp"
#endif

namespace korlix {

namespace {

// Limits both the restart notes kept during the scan and the names listed in a message.
constexpr std::size_t most_listed = 10;

// What the scan gathers for one series: its observations' two records.
struct observed_series {
    // Entry k of these times belongs to entry k of `observations`; the two must be filled
    // together.
    observation_times times;
    std::vector<std::size_t> observations;  // by time, as `times`: indexes into the observation list
    std::uint64_t other_axis = 0;           // records on the other axis, without a start
};

// Where a series' time went back.
struct restart_note {
    std::size_t series = 0;
    std::string label;
};

// Handed to the scan as an untyped pointer, so it must stay in place until the scan returns.
// `settings` is borrowed from run_observations.
struct observation_scan {
    time_point::axis axis = time_point::axis::model;
    const time_settings* settings = nullptr;
    std::optional<double> from;  // the window, on the axis
    std::optional<double> to;
    std::vector<observed_series> series;  // by scan series
    std::uint64_t unreadable = 0;
    std::uint64_t restarts = 0;
    std::vector<restart_note> restart_notes;  // the first few
    // The label last placed on the axis: records of one step share it.
    std::uint64_t placed_pairs = UINT64_MAX;
    // Empty when the label could not be placed; placed_unreadable then tells whether the label was
    // unreadable or on the other axis without a start.
    std::optional<double> placed;
    bool placed_unreadable = false;
};

bool take_observation_record(void* context, const scan_record& record) {
    observation_scan& scan = *static_cast<observation_scan*>(context);
    observed_series& one = scan.series[record.series];
    // A series without observations is passed over before its label is looked at, so its records
    // raise no count and no message.
    if (one.observations.empty() || !record.has_value) return true;
    // The starting value UINT64_MAX makes the first record place its label; records that follow
    // with the same label_pairs reuse the result.
    if (record.label_pairs != scan.placed_pairs) {
        std::uint64_t unreadable = 0;
        std::uint64_t other_axis = 0;
        // The two counters are local and start at zero, so a count in `unreadable` speaks of this
        // label alone.
        scan.placed = label_on_axis(record, scan.axis, scan.settings->start, unreadable, other_axis);
        scan.placed_pairs = record.label_pairs;
        scan.placed_unreadable = unreadable != 0;
    }
    const std::optional<double>& at = scan.placed;
    if (!at) {
        // Adds to one of two counters, for every record and not once per label. Unreadable labels
        // are counted for the whole scan and lead to a message; those on the other axis are
        // counted by series and end the run.
        ++(scan.placed_unreadable ? scan.unreadable : one.other_axis);
        return true;
    }
    // Both ends of the window belong to it: from 10 to 20, records at 10 and at 20 are kept.
    if ((scan.from && *at < *scan.from) || (scan.to && *at > *scan.to)) return true;
    // A true result reports that the time went back. All such places are counted, but notes are
    // kept for the first ten, so a file with many restarts does not fill memory with labels.
    if (add_record(one.times, sample{*at, *record_value(record)})) {
        ++scan.restarts;
        if (scan.restart_notes.size() < most_listed) {
            scan.restart_notes.push_back(restart_note{record.series, std::string(record.label)});
        }
    }
    return true;
}

// The series each observation names: a series of the run by its name, or a
// series written out (TYPE:NUMBER), added to the run.
int resolve_series(const std::vector<observation>& observations, const std::string& file,
                   series_list& series, std::vector<std::size_t>& series_of) {
    // emplace keeps the first entry, so a name that occurs twice leads to the earlier series.
    std::unordered_map<std::string, std::size_t> by_name;
    for (std::size_t i = 0; i < series.series.size(); ++i) by_name.emplace(series_name(series, i), i);
    series_of.clear();
    for (const observation& one : observations) {
        auto found = by_name.find(one.series);
        if (found == by_name.end()) {
            series_list written;
            std::string error;
            // The text is first tried on a list of its own. The run's list stays untouched when
            // the text cannot be read, gives more than one series or brings a name of its own.
            if (!add_series(one.series, written, error) || written.series.size() != 1 || !written.names.empty()) {
                return usage_error("the observation file " + in_brackets(file) + ", line " + std::to_string(one.line) +
                                   ": the series " + in_quotes(one.series) +
                                   " is neither defined (by a SERIES argument or a series file, such as W12=POTE:7) "
                                   "nor written out as TYPE:NUMBER");
            }
            // The size before the addition is the index of the series about to be added.
            const std::size_t added = series.series.size();
            if (!add_series(one.series, series, error)) return usage_error(error);
            found = by_name.emplace(series_name(series, added), added).first;
            by_name.emplace(one.series, added);
        }
        series_of.push_back(found->second);
    }
    return table_done;
}

// Every observation's name: the given one, checked, or one made from its
// series. Names are unique ignoring case.
int name_observations(const std::vector<observation>& observations, const std::vector<std::size_t>& series_of,
                      const series_list& series, const std::string& file, bool instructions,
                      std::vector<std::string>& names) {
    names.assign(observations.size(), std::string());
    std::unordered_map<std::string, std::size_t> taken;
    const std::string in_file = "the observation file " + in_brackets(file) + ", line ";
    std::size_t long_names = 0;
    for (std::size_t i = 0; i < observations.size(); ++i) {
        const observation& one = observations[i];
        if (one.name.empty()) continue;
        std::string problem;
        if (!is_observation_name(one.name, problem)) {
            return usage_error(in_file + std::to_string(one.line) + ": the name " + in_quotes(one.name) + " " + problem);
        }
        // When the key is there already, emplace returns the older entry, and its index leads to
        // the line named in the message.
        const auto [seen, added] = taken.emplace(name_key(one.name), i);
        if (!added) {
            return usage_error(in_file + std::to_string(one.line) + ": the name " + in_quotes(one.name) +
                               " is given before, on line " + std::to_string(observations[seen->second].line) +
                               " (names are compared ignoring case)");
        }
        names[i] = one.name;
        long_names += one.name.size() > classic_observation_name ? 1 : 0;
    }
    // Made names are a base ending with '_' and a count: two series of
    // different bases never make one name, so only a name given, or a base
    // that two series share, needs looking up.
    std::vector<std::size_t> counts(series.series.size(), 0);
    std::vector<std::string> bases(series.series.size());  // each series' name made into a name's beginning
    std::unordered_map<std::string, std::size_t> base_of;
    bool bases_shared = false;
    for (std::size_t s = 0; s < series.series.size(); ++s) {
        bases[s] = observation_name_base(series_name(series, s));
        // emplace must stand left of ||: on the right it would be skipped after the first shared
        // base, and later bases would not be entered.
        bases_shared = !base_of.emplace(bases[s], s).second || bases_shared;
    }
    // Without given names and shared bases the counts alone keep names apart, so made names need
    // not be stored or looked up.
    const bool look_up = bases_shared || !taken.empty();
    for (std::size_t i = 0; i < observations.size(); ++i) {
        if (!names[i].empty()) continue;
        const std::string& base = bases[series_of[i]];
        std::string made;
        // With the base "w12_" and "w12_1" already taken, the loop goes on to "w12_2". The count
        // belongs to the series and is not reset, so its next observation starts at 3.
        do {
            made = base + std::to_string(++counts[series_of[i]]);
        } while (look_up && taken.contains(made));
        if (look_up) taken.emplace(made, i);
        long_names += made.size() > classic_observation_name ? 1 : 0;
        names[i] = std::move(made);
    }
    // Long names are reported, not refused, and only when an instruction file is to be written.
    if (instructions && long_names != 0) {
        say(std::to_string(long_names) + " observation names are longer than 20 characters, which classic PEST does "
                                         "not take (PEST++ does)");
    }
    return table_done;
}

// The buffer gets no terminating zero; write_fixed_point returns the length, and append takes just
// that many characters.
void append_fixed(std::string& line, double value) {
    char text[fixed_point_max_chars];
    line.append(text, write_fixed_point(value, text));
}

// A list of names for a message: the first ten, then how many more.
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < most_listed; ++i) text += (i == 0 ? "" : ", ") + names[i];
    if (names.size() > most_listed) text += " and " + std::to_string(names.size() - most_listed) + " more";
    return text;
}

// An output must not be the transient file; checked before the scan, on
// the open files, without creating or changing anything.
int check_output_is_not_source(std::FILE* source, const std::string& target) {
    // An output that was not given, or is "-", names no file to compare.
    if (target.empty() || target == "-") return table_done;
    output_file file;
    const output_state state = open_existing_output(path_from_argument(target), source, file);
    if (state == output_state::is_source) {
        return file_error(in_brackets(target) + " is the transient file itself; nothing was written");
    }
    // Opened for the comparison alone and closed at once; the output is opened again when there is
    // something to write. A file that does not exist yet passes this check.
    if (state == output_state::open) close_output(file);
    return table_done;
}

int write_text_output(std::FILE* source, const std::string& target, const std::string& text) {
    std::FILE* out = nullptr;
    if (const int status = open_table_output(source, target, out); status != table_done) return status;
    std::fwrite(text.data(), 1, text.size(), out);
    return close_table_output(out, target) ? table_done : table_file_failed;
}

}  // namespace

// Returns the exit status. The steps run from cheap to costly: settings, observation file, names
// and times are checked before the transient file is opened, so a mistake in them shows without
// waiting for the scan.
int run_observations(const table_options& options) {
    time_settings times;
    if (const int status = read_time_settings(options, times); status != table_done) return status;
    if (options.format == table_format::workbook && !options.instructions.empty()) {
        return usage_error("an instruction file reads a CSV table: --instructions takes no workbook");
    }
#ifndef KORLIX_WORKBOOKS
    if (options.format == table_format::workbook) {
        return usage_error("this korlix-table was built without workbooks (libxlsxwriter); write CSV instead");
    }
#endif
    std::optional<double> missing;
    if (!options.missing.empty()) {
        missing = read_model_time(options.missing);
        // The text must read as a finite number, but it is the text itself that goes into the
        // table later, just as it was typed.
        if (!missing || !std::isfinite(*missing)) return usage_error("--missing takes a number, not " + in_quotes(options.missing));
        if (options.instructions.empty()) return usage_error("--missing goes with --instructions");
    }
    series_list series;
    // No SERIES argument is needed when the observation file writes its series out; resolve_series
    // adds them to this list.
    if (!options.series.empty()) {
        if (const int status = collect_series(options.series, series); status != table_done) return status;
    }
    std::vector<observation> observations;
    if (const int status = read_observations(options, observations); status != table_done) return status;
    std::vector<std::size_t> series_of;
    if (const int status = resolve_series(observations, options.observations, series, series_of); status != table_done) {
        return status;
    }
    std::vector<std::string> names;
    if (const int status = name_observations(observations, series_of, series, options.observations,
                                             !options.instructions.empty(), names);
        status != table_done) {
        return status;
    }
    // Converted before the scan, so that a name the code page cannot hold stops the run early. The
    // CSV table and the instruction file both use these bytes, while messages and workbooks use
    // `names`.
    std::vector<std::string> name_bytes(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!code_page_bytes(names[i], name_bytes[i])) {
            return usage_error("the observation name " + in_quotes(names[i]) + ": the transient file's " +
                               code_page_name() + " cannot hold it");
        }
    }
    // Reached with a file that has a header but no rows and no SERIES argument. When series were
    // given, such a file passes and leads to a table without observation lines.
    if (series.series.empty()) return usage_error("no series: the observation file holds no observations");
    run_series run;
    // `series` is moved from here and must not be used below; run.list takes its place, and the
    // indexes in series_of hold for it.
    if (const int status = prepare_series(std::move(series), run); status != table_done) return status;

    // One axis for the comparison: the calendar when an observation is a
    // date, model time otherwise.
    observation_scan scan;
    scan.settings = &times;
    const bool any_date = std::any_of(observations.begin(), observations.end(),
                                      [](const observation& o) { return o.time.on == time_point::axis::calendar; });
    // One dated observation puts all of them on the calendar. An observation at model time 5 then
    // needs a start date to be placed, and without one the run ends in the loop below.
    scan.axis = any_date ? time_point::axis::calendar : time_point::axis::model;
    std::vector<double> at(observations.size());
    for (std::size_t i = 0; i < observations.size(); ++i) {
        const std::optional<double> point = on_axis(observations[i].time, scan.axis, times.start);
        if (!point) {
            return usage_error(needs_start("the observation file " + in_brackets(options.observations) + ", line " +
                                           std::to_string(observations[i].line) + ", time " +
                                           in_quotes(observations[i].time_text)));
        }
        at[i] = *point;
    }
    // Both bounds are brought onto the same axis as the observations, since the scan compares them
    // with record times as plain numbers. A bound not given stays empty and limits nothing.
    for (const auto& [bound, into] : {std::pair{&times.from, &scan.from}, std::pair{&times.to, &scan.to}}) {
        if (!*bound) continue;
        *into = on_axis(**bound, scan.axis, times.start);
        if (!*into) return usage_error(needs_start("--from and --to against the observation times"));
    }
    // The limit is scaled to the unit of the chosen axis, because value_between works on times of
    // that axis. It stays empty when no extrapolation was asked for.
    const std::optional<double> limit =
        times.extrapolate ? std::optional<double>(*times.extrapolate * limit_unit(scan.axis)) : std::nullopt;
    scan.series.resize(series_count(run));
    {
        // Sorts indexes and leaves the observations in file order, which the table needs. Times
        // 30, 10, 20 give the order 1, 2, 0; observations at equal times keep their order in the
        // file.
        std::vector<std::size_t> order(observations.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });
        std::vector<std::vector<double>> series_times(series_count(run));
        for (const std::size_t i : order) {
            // Both lists grow in the same step, which is what keeps an observation and its time at
            // the same position.
            scan.series[series_of[i]].observations.push_back(i);
            series_times[series_of[i]].push_back(at[i]);
        }
        // The times arrive ascending thanks to the sorted order. A series without observations is
        // started too, with an empty list.
        for (std::size_t s = 0; s < series_count(run); ++s) start_observations(scan.series[s].times, std::move(series_times[s]));
    }

    // Two outputs on one path would overwrite each other. The paths are brought into a comparable
    // form first, so the test does not rest on how they were typed.
    if (!options.target.empty() && options.target != "-" && !options.instructions.empty() &&
        comparable_path(path_from_argument(options.target)) == comparable_path(path_from_argument(options.instructions))) {
        return file_error("-o and --instructions name one file, " + in_brackets(options.target) + "; nothing was written");
    }
    std::FILE* source = nullptr;
    if (const int status = open_transient(options.source, source); status != table_done) return status;
    // Both outputs are tested before the scan, while the transient file is open to be compared
    // with. From here on, every return has to close the transient file first.
    for (const std::string* output : {&options.target, &options.instructions}) {
        if (const int status = check_output_is_not_source(source, *output); status != table_done) {
            close_transient(source);
            return status;
        }
    }
    const scan_outcome outcome =
        scan_source(source, options.source, scan_wanted(run), record_sink{take_observation_record, &scan});
    // A failed read does not end the run here. What was read still goes into the table, and the
    // failure decides the exit status after the writing.
    const bool read = transient_was_read(source, options.source);

    // Records whose dates (or model times) cannot be placed among the
    // observations' model times (or dates): a wrong command line, found
    // only now; nothing has been written.
    for (std::size_t s = 0; s < series_count(run); ++s) {
        // Ends the run at the first series with such records, even if others have them too. This
        // must come before any output is opened, so that existing files stay as they are.
        if (scan.series[s].other_axis == 0) continue;
        close_transient(source);
        return usage_error(needs_start(series_name(run.list, s) + ": " + std::to_string(scan.series[s].other_axis) +
                                       (scan.axis == time_point::axis::model ? " records are dated" : " records are at model times") +
                                       ", the observations " +
                                       (scan.axis == time_point::axis::model ? "at model times" : "dated")));
    }
    if (scan.unreadable != 0) {
        say(std::to_string(scan.unreadable) + " records were not used: their label is neither a model time nor a date");
    }
    for (const restart_note& note : scan.restart_notes) {
        say(series_name(run.list, note.series) + ": the time goes back at the label " + in_quotes(note.label) +
            " (a restart?); later records replace those at that time or after");
    }
    // With 13 restarts, ten are described one by one and this line reports 3 more.
    if (scan.restarts > scan.restart_notes.size()) {
        say("and " + std::to_string(scan.restarts - scan.restart_notes.size()) + " more places where the time goes back");
    }

    // The table: one line per observation, in the order of the file.
    std::vector<std::optional<double>> simulated(observations.size());
    for (std::size_t s = 0; s < series_count(run); ++s) {
        observed_series& one = scan.series[s];
        // Has to run once the last record is in and before the brackets are read below.
        finish_observations(one.times);
        for (std::size_t k = 0; k < one.observations.size(); ++k) {
            const std::optional<double> value = value_between(one.times.brackets[k], one.times.times[k], limit);
            // NaN counts as no value, while an infinite value is kept for now. The index in
            // `observations` leads from the sorted order back to the position in the file.
            if (value && !std::isnan(*value)) simulated[one.observations[k]] = value;
        }
    }
    const bool instructions = !options.instructions.empty();
    std::vector<std::string> without_value;
    std::string table = options.header ? "name,series,time,simulated,observed,residual\n" : "";
    table.reserve(observations.size() * 64);
    // Each series' cell, made once.
    std::vector<std::string> series_cells(series_count(run));
    // Cells are made per series and not per line, as many observations can share one series.
    for (std::size_t s = 0; s < series_cells.size(); ++s) append_csv_cell(series_cells[s], column_name(run, s));
    for (std::size_t i = 0; i < observations.size(); ++i) {
        const observation& one = observations[i];
        std::string& line = table;
        append_csv_cell(line, name_bytes[i]);
        line += ',';
        line += series_cells[series_of[i]];
        line += ',';
        append_csv_cell(line, one.time_text);
        line += ',';
        std::optional<double> value = simulated[i];
        // With an instruction file an infinite value counts as missing, so it gets the --missing
        // text or makes the run fail. Without one it is written like other values.
        if (instructions && value && std::isinf(*value)) value.reset();
        if (value) {
            append_fixed(line, *value);
        } else if (instructions) {
            without_value.push_back(names[i]);
            // The residual of such a line stays empty, because `value` is still unset.
            if (missing) line += options.missing;
        }
        line += ',';
        append_csv_cell(line, one.observed_text);
        line += ',';
        if (value && one.observed) {
            // Observed minus simulated: 12.5 observed and 12 simulated give 0.5. An infinite value
            // on both sides gives NaN, and the cell is left empty.
            const double residual = *one.observed - *value;
            if (!std::isnan(residual)) append_fixed(line, residual);
        }
        line += '\n';
    }
    int status = table_done;
#ifdef KORLIX_WORKBOOKS
    if (options.format == table_format::workbook) {
        std::vector<observation_row> rows;
        for (std::size_t i = 0; i < observations.size(); ++i) {
            // The time is passed twice, as it was given and as placed on the common axis. The
            // numbers go in as values and not as the text made for the CSV table.
            rows.push_back(observation_row{names[i], series_name(run.list, series_of[i]), observations[i].time,
                                           time_point{scan.axis, at[i]}, simulated[i], observations[i].observed});
        }
        workbook_target target;
        status = open_workbook(source, options.target, target);
        if (status == table_done) {
            if (const lxw_error error = write_observation_workbook(target.workbook, rows); error != LXW_NO_ERROR) {
                say("writing the workbook failed: " + std::string(lxw_strerror(error)));
                // An opened workbook ends in one of two ways: discarded after a write error, or
                // finished in the branch below.
                discard_workbook(target);
                status = table_file_failed;
            } else if (!finish_workbook(target)) {
                status = table_file_failed;
            }
        }
    } else {
        status = write_text_output(source, options.target, table);
    }
#else
    status = write_text_output(source, options.target, table);
#endif
    // Written only after the table succeeded. Both are given options.header, so the instructions
    // agree with the table on whether a header line comes first.
    if (status == table_done && instructions) {
        status = write_text_output(source, options.instructions, instruction_text(name_bytes, options.header));
    }
    close_transient(source);
    if (status != table_done) return status;
    // A failure to write was returned above, so this status means that the outputs were written
    // but may lack part of the data.
    if (!read) return table_file_failed;
    // Called before the test for missing values, so that its messages appear even when that test
    // decides the exit status.
    const int found = report_series_without_records(run, outcome, options.source, options.strict);
    // By now both files are written, with empty cells for these observations; the exit status
    // tells a script not to use them. With --missing the cells are filled and the run goes on.
    if (!without_value.empty() && !missing) {
        say(std::to_string(without_value.size()) + " observations have no simulated value, which the instruction file "
                                                   "needs (--missing VALUE writes one in their place): " +
            listed(without_value));
        return table_file_failed;
    }
    return found;
}

}  // namespace korlix
