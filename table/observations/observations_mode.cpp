#include "table/observations/observations_mode.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <new>
#include <span>
#include <thread>
#include <unordered_map>

#include "extract/number_rules.hpp"
#include "platform/code_page.hpp"
#include "platform/open_files.hpp"
#include "table/observations/fit.hpp"
#include "table/observations/instruction_file.hpp"
#include "table/run/messages.hpp"
#include "table/observations/observation_file.hpp"
#include "table/observations/observation_set.hpp"
#include "table/run/files.hpp"
#include "table/run/output_guard.hpp"
#include "table/run/series.hpp"
#include "table/scan/series_report.hpp"
#include "table/scan/source_scan.hpp"
#include "table/output/table_output.hpp"
#include "table/output/text_buffer.hpp"
#include "table/output/value_text.hpp"
#include "table/run/time_window.hpp"
#include "timeaxis/interpolation.hpp"

#include "table/workbook/workbook.hpp"

namespace korlix {

namespace {

constexpr std::size_t most_listed = 10;

// What the scan gathers for one series: its observations' two records.
struct observed_series {
    observation_times times;
    std::uint64_t other_axis = 0;  // records on the other axis, without a start
    double last_time = std::numeric_limits<double>::quiet_NaN();  // of the last record, inside the window or not
    bool kept = false;             // a record inside the window
};

// Where a series' time went back.
struct restart_note {
    std::size_t series = 0;
    std::string label;
};

struct observation_scan {
    time_point::axis axis = time_point::axis::model;
    const time_settings* settings = nullptr;
    std::optional<double> from;  // the window, on the axis
    std::optional<double> to;
    std::vector<observed_series> series;  // by scan series
    std::uint64_t unreadable = 0;
    std::uint64_t restarts = 0;
    std::vector<restart_note> restart_notes;  // the first few
    step_placer placer;
};

// Records in file order. A restart is judged on every record, and the
// window then keeps those inside it: a record whose time goes back to
// before the window erases every record kept inside it, one after the
// window erases none (all it could replace lie after the window too).
bool take_observation_record(void* context, const scan_record& record) {
    observation_scan& scan = *static_cast<observation_scan*>(context);
    observed_series& one = scan.series[record.series];
    const bool observed = !one.times.times.empty() && record.has_value;
    const bool windowed = scan.from || scan.to;
    if (!observed && !windowed) return true;
    const std::optional<double>& at = place_step(scan.placer, record);
    if (!at) {
        if (observed) ++(scan.placer.why == step_placer::unplaced::unreadable ? scan.unreadable : one.other_axis);
        return true;
    }
    const bool before = scan.from && *at < *scan.from;
    const bool after = scan.to && *at > *scan.to;
    if (!before && !after) one.kept = true;
    if (!observed) return true;
    if (*at < one.last_time) {
        ++scan.restarts;
        if (scan.restart_notes.size() < most_listed) {
            scan.restart_notes.push_back(restart_note{record.series, std::string(step_text(record))});
        }
    }
    one.last_time = *at;
    if (before) {
        if (is_record(one.times.last)) clear_records(one.times);
    } else if (!after) {
        add_record(one.times, sample{*at, *record_value(record)});
    }
    return true;
}

int write_text_output(const run_state& state, std::FILE* source, const std::string& target, std::string_view text) {
    table_file out;
    if (const int status = open_table_output(state, source, target, out); status != table_done) return status;
    std::fwrite(text.data(), 1, text.size(), out.out);
    return close_table_output(out) ? table_done : table_file_failed;
}

// The second reading of the observation file: each observation with its
// name and simulated value, in the file's order.
struct observation_line {
    observation_fields fields;
    std::string_view name;  // given or made, UTF-8
    std::size_t series = 0;
    std::uint32_t slot = 0;
    std::optional<double> simulated;  // for a difference, the difference
    std::optional<double> observed;
    double weight = 1;
};

struct observation_lines {
    observation_reader reader;
    observation_set* set = nullptr;
    observation_namer* namer = nullptr;
    std::optional<double> limit;
    bool instructions = false;  // an infinite value counts as none
    std::size_t next = 0;
    std::size_t end = 0;  // one past the last observation read
};

void start_observation_lines(observation_lines& lines, std::string_view text, bool site_samples) {
    std::string error;
    start_observations(lines.reader, text, site_samples, error);  // read once before: no error now
    lines.end = lines.set->count;
}

bool next_observation_line(observation_lines& lines, observation_line& line) {
    const observation_set& set = *lines.set;
    if (lines.next == lines.end) return false;
    const std::size_t index = lines.next++;
    fields_at(lines.reader, set.places[index], line.fields);
    line.slot = set.slot[index];
    // Mostly the series of the line before.
    if (line.slot < set.first_slot[line.series] || line.slot >= set.first_slot[line.series + 1]) {
        line.series = series_of_slot(set, line.slot);
    }
    line.name = observation_name(*lines.namer, *lines.set, line.series, line.fields.name);
    line.simulated = value_between(set.brackets[line.slot], set.times[line.slot], lines.limit);
    if (!set.reference_slot.empty() && set.reference_slot[index] != no_reference && line.simulated) {
        // A difference has a value when both of its values have one.
        const std::uint32_t reference = set.reference_slot[index];
        const std::optional<double> subtracted = value_between(set.brackets[reference], set.times[reference], lines.limit);
        line.simulated = subtracted ? std::optional<double>(*line.simulated - *subtracted) : std::nullopt;
    }
    if (line.simulated && (std::isnan(*line.simulated) || (lines.instructions && std::isinf(*line.simulated)))) {
        line.simulated.reset();
    }
    const double observed = set.observed[index];
    line.observed = std::isnan(observed) ? std::nullopt : std::optional<double>(observed);
    line.weight = set.weights.empty() ? 1 : set.weights[index];
    return true;
}

// The observations without a simulated value, for the message.
struct without_value {
    std::size_t count = 0;
    std::vector<std::string> first;  // the names of the first few
};

void note_without_value(without_value& without, std::string_view name) {
    if (without.count++ < most_listed) without.first.emplace_back(name);
}

std::string listed(const without_value& without) {
    std::string text;
    for (const std::string& name : without.first) text += (text.empty() ? "" : ", ") + name;
    if (without.count > most_listed) text += " and " + std::to_string(without.count - most_listed) + " more";
    return text;
}

// An observation group as the outputs write it, and its index among the
// fit's groups (SIZE_MAX until the fit needs it).
struct named_group {
    std::string name;
    std::size_t fit = SIZE_MAX;
};

// An observation for the fit, noted where the fit's sums are added later
// (by the thread that holds them, in the file's order): its group and its
// simulated value as shown (NaN for none).
struct fit_later {
    named_group* group;
    double shown;
};

// What the table's writing makes besides the table: the instruction
// file's text, the groups' fit (or what it is added from later), the
// observation data.
struct written_besides {
    std::string* instructions = nullptr;
    fit_groups* fit = nullptr;
    std::vector<fit_later>* later = nullptr;
    text_buffer* observation_data = nullptr;
    // Each series' made groups, plain and for a difference, made when first
    // needed; the groups given, by their text, and the one given last.
    // Files give a group mostly as the line before did. Neither moves.
    std::vector<std::array<named_group, 2>> made_groups;
    std::unordered_map<std::string, named_group> given_groups;
    std::string_view given_text;
    named_group* given_group = nullptr;
};

// A line of the control file's observation data: the name, the observed
// value as the table writes it, the weight and the group; an observation
// without an observed value is a forecast, 0 with weight 0.
void add_observation_data(text_buffer& data, std::string_view name, const observation_line& line,
                          const std::string& group) {
    const std::string_view observed = line.fields.observed;
    const std::string_view weight = line.fields.weight.empty() ? std::string_view("1") : line.fields.weight;
    char* const start = room_for(data, name.size() + observed.size() + weight.size() + group.size() + 8);
    char* to = start;
    const auto put = [&to](std::string_view text) { to = put_text(to, text); };
    put(name);
    if (observed.empty()) {
        put(" 0 0 ");
    } else {
        *to++ = ' ';
        put(observed);
        *to++ = ' ';
        put(weight);
        *to++ = ' ';
    }
    put(group);
    *to++ = '\n';
    data.size += static_cast<std::size_t>(to - start);
}

// A value as the table shows it: what a calibration program reads through
// the instruction file, and what the fit is computed on.
std::optional<double> as_shown(const value_writer& values, std::optional<double> value) {
    if (!value) return std::nullopt;
    return value_as_written(values, *value);
}

// Adds an observation to the fit and the observation data, where asked
// for; `shown` is its simulated value as the table shows it, `name` its
// name as the table writes it.
void note_besides(written_besides& besides, const prepared_series& run, const observation_line& line,
                  std::string_view name, std::optional<double> shown) {
    if (besides.fit == nullptr && besides.later == nullptr && besides.observation_data == nullptr) return;
    named_group* group = besides.given_group;
    if (line.fields.group.empty()) {
        besides.made_groups.resize(series_count(run));
        group = &besides.made_groups[line.series][is_difference(line.fields) ? 1 : 0];
        if (group->name.empty()) group->name = observation_group(line.fields, series_type(run.list, line.series));
    } else if (group == nullptr || line.fields.group != besides.given_text) {
        const auto [given, added] = besides.given_groups.try_emplace(std::string(line.fields.group));
        if (added) given->second.name = observation_group(line.fields, {});
        besides.given_text = given->first;
        besides.given_group = group = &given->second;
    }
    if (besides.fit != nullptr) {
        if (group->fit == SIZE_MAX) group->fit = fit_group(*besides.fit, group->name);
        add_to_fit(*besides.fit, group->fit, shown, line.observed, line.weight);
    } else if (besides.later != nullptr) {
        besides.later->push_back(fit_later{group, shown.value_or(std::numeric_limits<double>::quiet_NaN())});
    }
    if (besides.observation_data != nullptr) add_observation_data(*besides.observation_data, name, line, group->name);
}

// The observations, gathered from their file with the series they name.
struct gathered_observations {
    text_in_block file;  // the file's text, and after it, in the same memory, its observations
    std::string_view text;
    bool site_samples = false;
    observation_set set;
    observation_namer namer;
    prepared_series run;
};

// What one thread writes of the table: the lines of observations
// [lines.next, lines.end), with what they add to the outputs besides it.
struct table_part {
    observation_lines lines;
    observation_namer namer;
    written_besides besides;
    without_value without;
    std::string instructions;
    text_buffer observation_data;
    std::vector<fit_later> later;
    std::vector<std::string> series_cells;  // each series' cell, made when first needed
    std::string name_bytes;
    value_writer values;                    // the simulated values' text
};

// Bytes of table written at once.
constexpr std::size_t written_at = 64 * 1024;

// The lines of `part` into `text`; with `out`, written to it whenever
// `text` holds `written_at` bytes. False when a write failed.
bool write_table_lines(table_part& part, const prepared_series& run, const table_options& options, bool differences,
                       text_buffer& text, std::FILE* out) {
    std::string* const instructions = part.besides.instructions;
    written_besides& besides = part.besides;
    part.series_cells.resize(series_count(run));
    bool written = true;
    observation_line line;
    // The first line of the table follows its header.
    bool first = part.lines.next == 0;
    while (next_observation_line(part.lines, line)) {
        std::string_view name = line.name;  // made: ASCII
        if (!line.fields.name.empty()) {
            code_page_bytes(line.name, part.name_bytes);  // given: checked before
            name = part.name_bytes;
        }
        std::string& series_cell = part.series_cells[line.series];
        if (series_cell.empty()) append_csv_cell(series_cell, column_name(run, line.series));
        // A cell takes at most twice its text and two quotes.
        const std::size_t most = 2 * (name.size() + line.fields.time.size() + line.fields.observed.size() +
                                      line.fields.reference_series.size() + line.fields.reference_time.size()) +
                                 series_cell.size() + options.missing.size() + 2 * value_max_chars + 18;
        char* const start = room_for(text, most);
        char* to = put_csv_cell(start, name);
        *to++ = ',';
        to = put_text(to, series_cell);
        *to++ = ',';
        to = put_csv_cell(to, line.fields.time);
        *to++ = ',';
        // The simulated value as the table shows it, which is what a
        // calibration program reads through the instruction file: the fit
        // is computed on it.
        std::optional<double> shown;
        if (line.simulated) {
            double value_shown = 0;
            to += write_value(part.values, *line.simulated, line.series, to, value_shown);
            if (besides.fit != nullptr || besides.later != nullptr) shown = value_shown;
        } else if (instructions) {
            note_without_value(part.without, line.name);
            if (!options.missing.empty()) std::memcpy(to, options.missing.data(), options.missing.size());
            to += options.missing.size();
        }
        *to++ = ',';
        to = put_csv_cell(to, line.fields.observed);
        *to++ = ',';
        if (line.simulated && line.observed) {
            const double residual = *line.observed - *line.simulated;
            // A small residual is a good fit, which six decimals show.
            if (!std::isnan(residual)) {
                const std::uint64_t hidden = part.values.hidden;
                to += write_value(part.values, residual, line.series, to);
                part.values.hidden = hidden;
            }
        }
        if (differences) {
            *to++ = ',';
            to = put_csv_cell(to, line.fields.reference_series);
            *to++ = ',';
            to = put_csv_cell(to, line.fields.reference_time);
        }
        *to++ = '\n';
        text.size += static_cast<std::size_t>(to - start);
        if (instructions) append_instruction(*instructions, name, first && options.header);
        first = false;
        note_besides(besides, run, line, name, shown);
        if (out != nullptr && text.size >= written_at) {
            written = std::fwrite(text.data, 1, text.size, out) == text.size && written;
            text.size = 0;
        }
    }
    return written;
}

// Sets up `part` for the observations of the whole run.
void start_table_part(table_part& part, gathered_observations& gathered, const table_options& options,
                      std::optional<double> limit) {
    part.lines.set = &gathered.set;
    part.namer = gathered.namer;
    part.lines.namer = &part.namer;
    part.lines.limit = limit;
    part.lines.instructions = !options.instructions.empty();
    part.values.digits = options.digits;
    start_observation_lines(part.lines, gathered.text, gathered.site_samples);
    part.besides.instructions = part.lines.instructions ? &part.instructions : nullptr;
    part.besides.observation_data = options.observation_data.empty() ? nullptr : &part.observation_data;
}

// Tables of this many observations are written on two threads, a half
// each: fewer take less time than a thread takes to start.
constexpr std::size_t two_threads_from = 4096;

// Whether the table's second half can be written apart from the first:
// what it needs of the first (the made names' counts) is known before.
// Made names looked up among given ones, or among the made names of
// series that share a base, depend on every name before them.
bool halves_apart(const gathered_observations& gathered) {
    const bool all_given = gathered.set.taken.size() == gathered.set.count;
    return gathered.set.count >= two_threads_from && (all_given || !gathered.namer.look_up);
}

// The namer of the table's second half, which begins at `from`: each
// series' count of names made before it.
void count_names_before(table_part& second, const observation_set& set, std::size_t from) {
    if (second.namer.look_up) return;  // every name is given
    std::size_t series = 0;
    for (std::size_t i = 0; i < from; ++i) {
        const std::uint32_t slot = set.slot[i];
        if (slot < set.first_slot[series] || slot >= set.first_slot[series + 1]) series = series_of_slot(set, slot);
        ++second.namer.counts[series];
    }
}

// Joins the second half's outputs besides the table to the first's: the
// instructions, the observation data, the observations without a value;
// and adds the second half's observations to the fit, in order.
void join_halves(table_part& first, table_part& second, fit_groups* fit, const observation_set& set) {
    first.instructions += second.instructions;
    append(first.observation_data, text_of(second.observation_data));
    for (std::string& name : second.without.first) {
        if (first.without.first.size() < most_listed) first.without.first.push_back(std::move(name));
    }
    first.without.count += second.without.count;
    first.namer.long_names += second.namer.long_names;
    add_hidden_values(first.values, second.values);
    if (fit == nullptr) return;
    std::size_t index = second.lines.end - second.later.size();
    for (const fit_later& later : second.later) {
        named_group& group = *later.group;
        if (group.fit == SIZE_MAX) group.fit = fit_group(*fit, group.name);
        const double observed = set.observed[index];
        add_to_fit(*fit, group.fit, std::isnan(later.shown) ? std::nullopt : std::optional<double>(later.shown),
                   std::isnan(observed) ? std::nullopt : std::optional<double>(observed),
                   set.weights.empty() ? 1 : set.weights[index]);
        ++index;
    }
}

// The table's second half, written by the scan's second thread while the
// first thread writes the first half. That thread, once its pieces are
// read, takes the half's memory (on the machines here a page fault costs
// about 4 µs) while the first thread finishes its part and hands on the
// records, then waits, busy, for the values: a thread woken from sleep
// waited for a core up to a millisecond here. Where it is not there in
// time (a file read in one pass, a run that stopped), the first thread
// writes the whole table.
enum half_state : int {
    half_idle,     // not set up yet
    half_set_up,   // ready for the second thread
    half_taken,    // the second thread waits for the values
    half_go,       // the values are known: the second thread writes
    half_done,     // written
    half_failed,   // not written (out of memory): the first thread writes it
    half_closed,   // the first thread writes the whole table
};

struct half_writer {
    table_part part;
    std::size_t from = 0;  // its first observation
    text_buffer text;
    const prepared_series* run = nullptr;
    const table_options* options = nullptr;
    bool differences = false;
    std::atomic<int> state{half_idle};
};

// Waits until `state` leaves `from`, or `ending` is set: busy for a few
// milliseconds, then in short sleeps. Returns the state it found.
int wait_while(const std::atomic<int>& state, int from, const std::atomic<bool>& ending) {
    for (int round = 0;; ++round) {
        const int now = state.load(std::memory_order_acquire);
        if (now != from || ending.load(std::memory_order_relaxed)) return now;
        if (round < 20'000) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
}

// Memory written now, so that its pages are there when it is filled.
void touch(void* memory, std::size_t bytes) { std::memset(memory, 0, bytes); }

// The second thread's part, after its pieces.
void write_half(half_writer& half, const std::atomic<bool>& ending) {
    if (wait_while(half.state, half_idle, ending) != half_set_up || ending) return;
    table_part& part = half.part;
    try {
        // A line of the table takes about as much as one of the file, and
        // its two values (with six decimals, a dozen characters or so; the
        // text grows where it needs more).
        const std::size_t lines = part.lines.end - part.lines.next;
        const std::string_view file = part.lines.reader.cursor.text;
        touch(room_for(half.text, file.size() / 2 + lines * 32), half.text.capacity);
        if (part.besides.observation_data != nullptr) {
            touch(room_for(part.observation_data, file.size() / 2 + 4096), part.observation_data.capacity);
        }
        if (part.besides.later != nullptr) {
            part.later.resize(lines);
            part.later.clear();
        }
    } catch (const std::bad_alloc&) {
        return;  // the first thread writes the whole table
    }
    int expected = half_set_up;
    if (!half.state.compare_exchange_strong(expected, half_taken, std::memory_order_acq_rel)) return;
    if (wait_while(half.state, half_taken, ending) != half_go) return;
    bool made = false;
    try {
        made = write_table_lines(part, *half.run, *half.options, half.differences, half.text, nullptr);
    } catch (const std::bad_alloc&) {
        made = false;
    }
    half.state.store(made ? half_done : half_failed, std::memory_order_release);
}

// The limit on extrapolation, on the run's axis.
std::optional<double> extrapolation_limit(const time_settings& times, time_point::axis axis) {
    if (!times.extrapolate) return std::nullopt;
    return *times.extrapolate * limit_unit(axis, times.start);
}

// Sets the second half up, for a CSV table of many observations whose
// halves can be written apart; otherwise closes it.
void set_up_half(half_writer& half, gathered_observations& gathered, const table_options& options,
                 const time_settings& times) {
    if (options.format == table_format::workbook || !halves_apart(gathered)) {
        half.state.store(half_closed, std::memory_order_release);
        return;
    }
    table_part& part = half.part;
    start_table_part(part, gathered, options, extrapolation_limit(times, gathered.set.axis));
    half.from = gathered.set.count / 2;
    part.lines.next = half.from;
    count_names_before(part, gathered.set, half.from);
    if (!options.fit.empty()) part.besides.later = &part.later;
    half.run = &gathered.run;
    half.options = &options;
    half.differences = has_differences(part.lines.reader);
    half.state.store(half_set_up, std::memory_order_release);
}

// Whether the second thread writes the second half: it goes when it waits
// for the values; otherwise it is closed.
bool give_half(half_writer& half) {
    for (;;) {
        int now = half.state.load(std::memory_order_acquire);
        if (now == half_taken) {
            if (half.state.compare_exchange_strong(now, half_go, std::memory_order_acq_rel)) return true;
        } else if (now == half_idle || now == half_set_up) {
            if (half.state.compare_exchange_strong(now, half_closed, std::memory_order_acq_rel)) return false;
        } else {
            return false;
        }
    }
}

// The run's outputs: the table, and those given besides it.
std::vector<named_output> outputs_of(const table_options& options) {
    std::vector<named_output> outputs = {{"-o", options.target}};
    for (const auto& [option, name] : {std::pair{"--instructions", &options.instructions}, std::pair{"--fit", &options.fit},
                                       std::pair{"--observation-data", &options.observation_data}}) {
        if (!name->empty()) outputs.push_back(named_output{option, *name});
    }
    return outputs;
}

// The steps of a run, each returning table_done or the exit status after a
// message.

// The options, read and checked.
int check_observation_options(const table_options& options, time_settings& times) {
    if (const int status = read_time_settings(options, times); status != table_done) return status;
    if (options.format == table_format::workbook && !options.instructions.empty()) {
        return usage_error("an instruction file reads a CSV table: --instructions takes no workbook");
    }
    if (options.format == table_format::workbook) {
        if (const int status = check_workbooks_built(); status != table_done) return status;
    }
    if (!options.missing.empty()) {
        const std::optional<double> missing = read_model_time(options.missing);
        if (!missing || !std::isfinite(*missing)) return usage_error("--missing takes a number, not " + in_quotes(options.missing));
        if (options.instructions.empty()) return usage_error("--missing goes with --instructions");
    }
    return table_done;
}


// The transient file and its scan, begun as soon as the series are known,
// and the table's second half, which the scan's second thread writes.
struct transient_scan {
    half_writer half;
    transient_file source;
    started_scan started;  // ends (its thread joined) before the file closes and the half goes
    bool begun = false;
};

void begin_transient_scan(transient_scan& scan, const table_options& options, const prepared_series& run) {
    begin_scan(scan.started, scan.source.file, options.source, scan_wanted(run), {}, nullptr,
               [&half = scan.half](const std::atomic<bool>& ending) { write_half(half, ending); });
    scan.begun = true;
}

bool is_ascii(const std::vector<std::string>& texts) {
    return std::all_of(texts.begin(), texts.end(), [](const std::string& text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    });
}

// Begins the scan of the series in `series`, found before the rows are
// read in full: the second part is read meanwhile. Nothing is said here: a
// transient file that does not open is said about once the observations
// are read, as a series the code page might not hold (ASCII it holds).
void begin_early(const table_options& options, const series_list& series, gathered_observations& gathered,
                 transient_scan& scan) {
    if (options.source == "-" || !is_ascii(series.types) || !is_ascii(series.names)) return;
    if (prepare_series(series_list(series), gathered.run) != table_done) return;
    scan.source.file = open_source(path_from_argument(options.source));
    if (scan.source.file == nullptr) return;
    begin_transient_scan(scan, options, gathered.run);
}

// The observations' rows, read with the series they name; their requests
// are ordered by order_requests. The scan is begun, here or after.
int gather(run_state& state, const table_options& options, const time_settings& times, gathered_observations& gathered,
           transient_scan& scan) {
    series_list series;
    if (!options.series.empty()) {
        if (const int status = collect_series(state, options.series, series); status != table_done) return status;
    }
    if (const int status = read_observation_text(state, options, observation_room, gathered.file, gathered.site_samples);
        status != table_done) {
        return status;
    }
    gathered.text = text_of(gathered.file);
    const std::span<std::byte> room(gathered.file.file.memory.get() + gathered.file.file.size,
                                    gathered.file.file.capacity - gathered.file.file.size);
    if (const int status = read_observations(gathered.text, room, gathered.site_samples, options.observations,
                                             times.start, series, gathered.set,
                                             [&] { begin_early(options, series, gathered, scan); });
        status != table_done) {
        return status;
    }
    if (series.series.empty()) return usage_error("no series: the observation file holds no observations");
    if (options.format == table_format::workbook) {
        if (const int status = check_observation_workbook(gathered.set.count); status != table_done) return status;
    }
    start_naming(gathered.namer, series, gathered.set);
    // Begun early, the run has these series already: the full reading found
    // no other.
    if (!scan.begun) {
        if (const int status = prepare_series(std::move(series), gathered.run); status != table_done) return status;
        if (const int status = open_transient(state, options.source, scan.source); status != table_done) return status;
        begin_transient_scan(scan, options, gathered.run);
    }
    return table_done;
}

void order_requests(const time_settings& times, gathered_observations& gathered) {
    order_observations(gathered.set, series_count(gathered.run), times.start);
}

// The scan: each observation's two records. Records the observations
// cannot be placed among (dates against model times without a start) are
// a wrong command line, found only now; nothing has been written then.
int scan_observations(const table_options& options, const time_settings& times, gathered_observations& gathered,
                      std::FILE* source, started_scan& started, observation_scan& scan, scan_outcome& outcome,
                      bool& read) {
    const prepared_series& run = gathered.run;
    const observation_set& set = gathered.set;
    scan.settings = &times;
    scan.axis = set.axis;
    scan.placer.axis = set.axis;
    scan.placer.start = &times.start;
    for (const auto& [bound, into] : {std::pair{&times.from, &scan.from}, std::pair{&times.to, &scan.to}}) {
        if (!*bound) continue;
        *into = on_axis(**bound, scan.axis, times.start);
        if (!*into) return usage_error(needs_start("--from and --to against the observation times"));
    }
    scan.series.resize(series_count(run));
    for (std::size_t s = 0; s < series_count(run); ++s) {
        const std::size_t first = set.first_slot[s];
        const std::size_t count = set.first_slot[s + 1] - first;
        start_observations(scan.series[s].times, set.times.subspan(first, count), set.brackets.subspan(first, count));
    }
    outcome = finish_scan(started, record_sink{take_observation_record, &scan});
    read = transient_was_read(source, options.source);
    for (std::size_t s = 0; s < series_count(run); ++s) {
        if (scan.series[s].other_axis == 0) continue;
        const std::uint64_t count = scan.series[s].other_axis;
        const bool dated = scan.axis == time_point::axis::model;
        return usage_error(needs_start(series_name(run.list, s) + ": " +
                                       counted(count, dated ? "record is dated" : "record is at a model time",
                                               dated ? "records are dated" : "records are at model times") +
                                       ", the observations " +
                                       (scan.axis == time_point::axis::model ? "at model times" : "dated")));
    }
    report_odd_times(scan.placer);
    if (scan.unreadable != 0) {
        say(counted(scan.unreadable, "record was", "records were") + " not used: " +
            (scan.unreadable == 1 ? "its label is" : "their label is") + " neither a model time nor a date");
    }
    for (const restart_note& note : scan.restart_notes) {
        say(series_name(run.list, note.series) + ": the time goes back at the label " + in_quotes(note.label) +
            " (a restart?); later records replace those at that time or after");
    }
    if (scan.restarts > scan.restart_notes.size()) {
        say("and " + counted(scan.restarts - scan.restart_notes.size(), "more place", "more places") +
            " where the time goes back");
    }
    for (observed_series& one : scan.series) finish_observations(one.times);
    return table_done;
}

// Classic PEST takes group names of 12 characters at most; PEST++ takes 200.
constexpr std::size_t classic_group_name = 12;

// Says which groups of the observation data (a line per observation, its
// group last) have names longer than classic PEST takes.
void report_long_groups(std::string_view observation_data) {
    std::vector<std::string_view> long_groups;
    for (std::size_t at = 0; at < observation_data.size();) {
        const std::size_t end = observation_data.find('\n', at);
        const std::string_view line = observation_data.substr(at, end - at);
        const std::string_view group = line.substr(line.rfind(' ') + 1);
        if (group.size() > classic_group_name &&
            std::find(long_groups.begin(), long_groups.end(), group) == long_groups.end()) {
            long_groups.push_back(group);
        }
        at = end == std::string_view::npos ? observation_data.size() : end + 1;
    }
    if (long_groups.empty()) return;
    say(counted(long_groups.size(), "observation group has a name", "observation groups have names") +
        " longer than 12 characters, which classic PEST does not take (PEST++ does): " + std::string(long_groups[0]) +
        (long_groups.size() > 1 ? " and " + std::to_string(long_groups.size() - 1) + " more" : ""));
}

// The outputs, one line per observation in the order of the file, from a
// second reading of it: the table (or its workbook), and the instruction
// file.
// The fit as a workbook sheet.
number_sheet fit_sheet(const std::vector<std::pair<std::string, fit_statistics>>& rows) {
    number_sheet sheet;
    sheet.header = {"group", "count", "missing"};
    for (const std::string_view name : fit_statistic_names) sheet.header.emplace_back(name);
    for (const auto& [group, fit] : rows) {
        std::vector<std::optional<double>> numbers = {static_cast<double>(fit.count), static_cast<double>(fit.missing)};
        numbers.insert(numbers.end(), fit.values.begin(), fit.values.end());
        sheet.rows.emplace_back(group, std::move(numbers));
    }
    return sheet;
}

// The table, one line per observation, and what its parts make besides it
// into `first`; its second half by the scan's second thread when that
// waits for it (`half`), written after the first. False when a write
// failed.
bool write_observation_table(table_part& first, gathered_observations& gathered, const table_options& options,
                             std::FILE* out, half_writer& half) {
    const prepared_series& run = gathered.run;
    const bool differences = has_differences(first.lines.reader);
    text_buffer text;
    room_for(text, written_at + 4096);
    if (options.header) {
        append(text, differences ? "name,series,time,simulated,observed,residual,reference_series,reference_time\n"
                                 : "name,series,time,simulated,observed,residual\n");
    }
    if (first.besides.instructions != nullptr) first.instructions = "pif ~\n";
    const bool halves = give_half(half);
    if (halves) first.lines.end = half.from;
    bool written = write_table_lines(first, run, options, differences, text, out);
    if (!halves) return std::fwrite(text.data, 1, text.size, out) == text.size && written;
    const std::atomic<bool> never{false};
    const bool made = wait_while(half.state, half_go, never) == half_done;
    if (made) {
        written = std::fwrite(text.data, 1, text.size, out) == text.size && written;
        text.size = 0;
        written = std::fwrite(half.text.data, 1, half.text.size, out) == half.text.size && written;
        join_halves(first, half.part, first.besides.fit, gathered.set);
    } else {
        first.lines.end = gathered.set.count;
        written = write_table_lines(first, run, options, differences, text, out) && written;
    }
    return std::fwrite(text.data, 1, text.size, out) == text.size && written;
}

int write(const run_state& state, const table_options& options, const time_settings& times, gathered_observations& gathered,
          std::FILE* source, const observation_scan& scan, half_writer& half, without_value& without) {
    const prepared_series& run = gathered.run;
    const std::optional<double> limit = extrapolation_limit(times, scan.axis);
    const bool workbook = options.format == table_format::workbook;
    fit_groups fit;
    table_part first;
    start_table_part(first, gathered, options, limit);
    first.besides.fit = options.fit.empty() && !workbook ? nullptr : &fit;
    // Each line of the observation data is about as long as the file's.
    if (first.besides.observation_data != nullptr) room_for(first.observation_data, gathered.text.size());
    if (workbook) {
        std::vector<observation_row> rows;
        observation_line line;
        while (next_observation_line(first.lines, line)) {
            rows.push_back(observation_row{std::string(line.name), series_name(run.list, line.series),
                                           std::string(line.fields.time), *read_time(line.fields.time),
                                           time_point{scan.axis, gathered.set.times[line.slot]}, line.simulated,
                                           line.observed, std::string(line.fields.reference_series),
                                           std::string(line.fields.reference_time)});
            std::string_view name = line.name;
            if (!line.fields.name.empty()) {
                code_page_bytes(line.name, first.name_bytes);
                name = first.name_bytes;
            }
            note_besides(first.besides, run, line, name, as_shown(first.values, line.simulated));
        }
        if (const int status = write_observation_workbook(source, options.target, rows,
                                                          has_differences(first.lines.reader), fit_sheet(fit_rows(fit)));
            status != table_done) {
            return status;
        }
    } else {
        table_file out;
        if (const int status = open_table_output(state, source, options.target, out); status != table_done) return status;
        const bool written = write_observation_table(first, gathered, options, out.out, half);
        // A write that failed shows again when the table is closed, which
        // says why.
        if (!close_table_output(out) || !written) return table_file_failed;
    }
    gathered.namer.long_names = first.namer.long_names;
    if (!workbook) report_hidden_values(first.values, series_name(run.list, first.values.first_hidden_series));
    without = std::move(first.without);
    const std::string fit_text = options.fit.empty() ? std::string() : fit_csv(fit_rows(fit));
    const std::pair<const std::string*, std::string_view> texts[] = {
        {&options.instructions, first.instructions},
        {&options.fit, fit_text},
        {&options.observation_data, text_of(first.observation_data)},
    };
    for (const auto& [target, text] : texts) {
        if (target->empty()) continue;
        if (const int status = write_text_output(state, source, *target, text); status != table_done) return status;
    }
    if (!options.observation_data.empty()) report_long_groups(text_of(first.observation_data));
    return table_done;
}

// After the outputs: names too long for classic PEST, series without
// records, and observations without a value the instruction file needs.
int report(const table_options& options, const gathered_observations& gathered, const observation_scan& scan,
           const scan_outcome& outcome, const without_value& without) {
    const prepared_series& run = gathered.run;
    const std::size_t long_names = gathered.set.long_names + gathered.namer.long_names;
    if (!options.instructions.empty() && long_names != 0) {
        say(counted(long_names, "observation name is", "observation names are") +
            " longer than 20 characters, which classic PEST does not take (PEST++ does)");
    }
    window_kept kept;
    if (scan.from || scan.to) {
        kept = window_kept{std::vector<char>(series_count(run), 0), options.from, options.to};
        for (std::size_t s = 0; s < series_count(run); ++s) kept.series[s] = scan.series[s].kept ? 1 : 0;
    }
    const int found = report_series_without_records(run, outcome, options.source, options.strict, kept);
    if (without.count != 0 && options.missing.empty()) {
        say(counted(without.count, "observation has", "observations have") +
            " no simulated value, which the instruction file needs (--missing VALUE writes one in " +
            (without.count == 1 ? "its" : "their") + " place): " + listed(without));
        return table_file_failed;
    }
    return found;
}

}  // namespace

int run_observations(const table_options& options, run_state& state) {
    time_settings times;
    if (const int status = check_observation_options(options, times); status != table_done) return status;
    // The second part of the scan begins once the series are known, while
    // the observations are read and ordered and the outputs checked; a run
    // that stops before the scan drops it.
    gathered_observations gathered;
    transient_scan scan;
    if (const int status = gather(state, options, times, gathered, scan); status != table_done) return status;
    order_requests(times, gathered);
    std::FILE* const source = scan.source.file;
    if (const int status = check_outputs(state, source, outputs_of(options)); status != table_done) return status;
    set_up_half(scan.half, gathered, options, times);
    observation_scan scanned;
    scan_outcome outcome;
    bool read = false;
    if (const int status = scan_observations(options, times, gathered, source, scan.started, scanned, outcome, read);
        status != table_done) {
        return status;
    }
    without_value without;
    if (const int status = write(state, options, times, gathered, source, scanned, scan.half, without); status != table_done) {
        return status;
    }
    if (!read) return table_file_failed;
    return report(options, gathered, scanned, outcome, without);
}

}  // namespace korlix
