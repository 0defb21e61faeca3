/*
 * Builds a korlix_table from the records or steps a scan hands over one at a time, either wide,
 * with a cell per step and series, or long, with an entry per record. start_table_filling ties a
 * filling to its table, a sink feeds it, and finish_table_filling puts the raw times on one axis
 * and trims the arrays. When a file is read in parts, each piece fills chunks of its own, which
 * are joined to the whole table before it is finished. Running out of memory sets a flag in the
 * filling, which finishing turns back into bad_alloc.
 */
#include "capi/series_table.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "table/run/time_window.hpp"

namespace korlix::api {

namespace {

constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// A step's axis, as step_axes holds it.
enum step_axis : std::uint8_t { on_model = 0, on_calendar = 1, unreadable = 2 };

// A piece's table takes about this many values before its next step
// begins another.
constexpr std::size_t chunk_values = (std::size_t{8} << 20) / sizeof(double);

// A piece's next table: the form and series count of `like`, without
// their names (the whole table has them).
korlix_table& add_chunk(std::vector<std::unique_ptr<korlix_table>>& chunks, const korlix_table& like) {
    // Without names new_table sets a series count of 0 and no record counts, so both are set here.
    // The chunk sits behind a unique_ptr, so the returned reference holds when the vector grows.
    auto& chunk = *chunks.emplace_back(new_table(like.form, {}, {}, {}));
    chunk.series = like.series;
    chunk.records.assign(like.series, 0);
    return chunk;
}

void open_step(table_filling& filling, const scan_record& record) {
    // Chunks change only here, between steps, so no step is split over two tables. With doubles of
    // 8 bytes the limit is 8,388,608 / 8 = 1,048,576 values. A filling without a chunk list keeps
    // to one table.
    if (filling.chunks != nullptr && filling.table->values.size >= chunk_values) {
        filling.table = &add_chunk(*filling.chunks, *filling.table);
    }
    korlix_table& table = *filling.table;
    table.label_text += label_of(record, filling.full_labels);
    // The ends are running totals over the joined text: labels of 2 and 3 bytes give 2 and 5, and
    // a label starts where the one before it ends.
    push(table.label_ends, static_cast<std::uint64_t>(table.label_text.size()));
    bool odd = false;
    const std::optional<time_point> point = read_step_time(step_text(record), record.date_label, &odd);
    // The first odd text is kept for the message; later ones are just counted.
    if (odd && filling.odd_times++ == 0) filling.first_odd = step_text(record);
    // The time stays on the axis its label was read on; finish_table_filling converts it later
    // with the help of step_axes.
    push(table.times, point ? point->value : no_value);
    push(table.step_axes, static_cast<std::uint8_t>(!point ? unreadable
                                                    : point->on == time_point::axis::calendar ? on_calendar
                                                                                             : on_model));
    ++table.steps;
}

double value_of(const scan_record& record) {
    if (!record.has_value) return no_value;
    return record.plain ? plain_decimal_value(record.decimal) : record.other_value;
}

void take_wide_record(table_filling& filling, const scan_record& record) {
    const bool opens = opens_row(filling.rows, record);
    enter_row(filling.rows, record, opens);
    if (opens) {
        open_step(filling, record);
        // Fetched after open_step, which may have moved the filling on to a new chunk. The row and
        // records pointers set below serve until the next row opens.
        korlix_table& table = *filling.table;
        filling.row = grow(table.values, table.series);
        // A series without a record in this step keeps NaN.
        std::fill_n(filling.row, table.series, no_value);
        filling.records = table.records.data();
    }
    filling.row[record.series] = value_of(record);
    ++filling.records[record.series];
    if (!record.has_value) {
        const korlix_table& table = *filling.table;
        // NaN alone does not tell a missing record from one without a number, so the latter's cell
        // is noted. With 3 series, a record of series 1 in the second step gives (2 - 1) * 3 + 1 =
        // 4.
        push(filling.table->no_number, (table.steps - 1) * table.series + record.series);
    }
}

void take_long_record(table_filling& filling, const scan_record& record) {
    // The test for zero steps catches the first record, whose label_pairs may equal the value
    // step_pairs starts with.
    if (filling.table->steps == 0 || record.label_pairs != filling.step_pairs) {
        filling.step_pairs = record.label_pairs;
        open_step(filling, record);
    }
    korlix_table& table = *filling.table;
    // Comes before the value is pushed, so the size is the index that value is about to get.
    if (!record.has_value) push(table.no_number, static_cast<std::uint64_t>(table.values.size));
    push(table.values, value_of(record));
    push(table.record_steps, static_cast<std::uint64_t>(table.steps - 1));
    push(table.record_series, record.series);
    ++table.records[record.series];
}

// Out of memory, the scan stops (on the second thread, that piece).
template <void (*take)(table_filling&, const scan_record&)>
bool take_record(void* context, const scan_record& record) {
    table_filling& filling = *static_cast<table_filling*>(context);
    try {
        take(filling, record);
        return true;
    } catch (const std::bad_alloc&) {
        filling.out_of_memory = true;
        return false;
    }
}

// Appends `from`, the table that follows `into` in the file, to `into`.
void append_table(korlix_table& into, const korlix_table& from) {
    // These sizes are the offsets for the indexes in `from`, so they are read before anything is
    // appended. With 3 steps in `into`, step 0 of `from` becomes 3; with 12 label bytes, an end of
    // 4 becomes 16.
    const std::uint64_t entries_before = into.values.size;
    const std::uint64_t steps_before = into.steps;
    const std::uint64_t label_bytes_before = into.label_text.size();
    append(into.values, from.values);
    for (std::size_t i = 0; i < from.no_number.size; ++i) push(into.no_number, from.no_number[i] + entries_before);
    append(into.record_series, from.record_series);
    for (std::size_t i = 0; i < from.record_steps.size; ++i) push(into.record_steps, from.record_steps[i] + steps_before);
    into.label_text += from.label_text;
    for (std::size_t i = 0; i < from.label_ends.size; ++i) push(into.label_ends, from.label_ends[i] + label_bytes_before);
    append(into.times, from.times);
    append(into.step_axes, from.step_axes);
    into.steps += from.steps;
    // Needs the same series count in both tables, which add_chunk provides by copying it.
    for (std::size_t s = 0; s < into.series; ++s) into.records[s] += from.records[s];
}

void add_odd_times(table_filling& into, const table_filling& later) {
    // `into` has to cover the earlier part of the file, since its own first odd text wins if it
    // has one.
    if (into.odd_times == 0) into.first_odd = later.first_odd;
    into.odd_times += later.odd_times;
}

}  // namespace

std::unique_ptr<korlix_table> new_table(int form, std::vector<std::string> names, std::vector<std::string> types,
                                        std::vector<std::int32_t> numbers) {
    auto table = std::make_unique<korlix_table>();
    table->form = form;
    // Counted before names is moved away on the next line.
    table->series = names.size();
    table->names = std::move(names);
    table->types = std::move(types);
    table->numbers = std::move(numbers);
    table->records.assign(table->series, 0);
    // A NUL follows each name, the last included, so a and bc join to five bytes.
    for (const std::string& name : table->names) (table->joined_names += name) += '\0';
    for (const std::string& type : table->types) (table->joined_types += type) += '\0';
    return table;
}

void start_table_filling(table_filling& filling, korlix_table& table, bool full_labels) {
    filling.table = &table;
    filling.full_labels = full_labels;
    filling.rows.row_of.assign(table.series, 0);
}

namespace {

void take_step(void* context, const scan_step& step) {
    auto& filling = *static_cast<table_filling*>(context);
    // This function returns nothing that could stop the scan, so after a failed allocation the
    // remaining steps are skipped.
    if (filling.out_of_memory) return;
    try {
        // Dressed as a record without a value, so that open_step serves steps and records alike.
        const scan_record as_record{0, step.step_size, step.label, step.pairs_before, step.date_label, false, false,
                                    {}, 0};
        open_step(filling, as_record);
        korlix_table& table = *filling.table;
        // One entry per step: finish_table_filling compares this count with the steps to see that
        // both axes are wanted.
        table.dated.push_back(step.date_label ? 1 : 0);
        (table.lines += step_text(as_record)) += '\0';
    } catch (const std::bad_alloc&) {
        filling.out_of_memory = true;  // said when the table is finished
    }
}

}  // namespace

step_sink table_steps_sink(table_filling& filling) { return step_sink{take_step, &filling}; }

record_sink table_filling_sink(table_filling& filling) {
    // The form is looked at once, not per record. The sink keeps the filling's address, so the
    // filling must stay in place while the scan runs.
    return record_sink{filling.table->form == KORLIX_WIDE ? take_record<take_wide_record> : take_record<take_long_record>,
                       &filling};
}

part_output table_pieces_output(table_pieces& pieces) {
    part_output output;
    output.in_memory = true;
    output.begin_part = [&pieces](std::FILE*, std::size_t) {
        // Held by pointer because the sink keeps the address of the piece's filling, which must
        // not move when the vector grows.
        auto& piece = *pieces.pieces.emplace_back(std::make_unique<table_pieces::piece>());
        start_table_filling(piece.filling, add_chunk(piece.chunks, *pieces.whole), pieces.whole_filling->full_labels);
        piece.filling.chunks = &piece.chunks;
        return table_filling_sink(piece.filling);
    };
    output.end_part = [&pieces](std::size_t, std::size_t) {
        // A failed piece has to leave the vector, because append_part finds its piece by counting
        // from the end.
        if (!pieces.pieces.back()->filling.out_of_memory) return true;
        pieces.pieces.pop_back();  // the first part reads on through it
        return false;
    };
    output.append_part = [&pieces](std::FILE*, std::size_t) {
        // The piece begun last is appended first: three pieces go in the order 2, 1, 0.
        // append_table needs file order, so pieces begun later must lie earlier in the file.
        table_pieces::piece& piece = *pieces.pieces[pieces.pieces.size() - 1 - pieces.appended++];
        // Each chunk freed once it is copied: the table never stands twice.
        for (std::unique_ptr<korlix_table>& chunk : piece.chunks) {
            // After a failure the loop goes on and frees the other chunks; the incomplete table is
            // not delivered, since finishing it throws.
            try {
                append_table(*pieces.whole, *chunk);
            } catch (const std::bad_alloc&) {
                pieces.whole_filling->out_of_memory = true;
            }
            chunk.reset();
        }
        add_odd_times(*pieces.whole_filling, piece.filling);
    };
    return output;
}

namespace {

// Step `s`'s time on `axis` as the header gives it (calendar times in
// seconds); NaN where its label read as no time, or the start does not
// place it there.
double step_time_on(const korlix_table& table, std::size_t s, time_point::axis axis, const calendar_start& start) {
    if (table.step_axes[s] == unreadable) return no_value;
    const time_point point{table.step_axes[s] == on_calendar ? time_point::axis::calendar : time_point::axis::model,
                           table.times[s]};
    const double value = on_axis(point, axis, start).value_or(no_value);
    // NaN passes through the division unchanged, so a step that could not be placed needs no test
    // here.
    return axis == time_point::axis::calendar ? value / calendar_ticks_per_second : value;
}

// korlix_steps' table: each step's time on both axes.
void keep_both_axes(korlix_table& table, const calendar_start& start) {
    for (int on = 0; on < 2; ++on) {
        const time_point::axis axis = on == 0 ? time_point::axis::model : time_point::axis::calendar;
        // Slot 0 holds model time and slot 1 calendar time.
        table.axis_times[on].resize(table.steps);
        for (std::size_t s = 0; s < table.steps; ++s) table.axis_times[on][s] = step_time_on(table, s, axis, start);
    }
}

}  // namespace

void finish_table_filling(const message_sink& messages, table_filling& filling, const time_settings& times,
                          bool window_said) {
    // Comes first, so a table cut short by lack of memory is not finished as if it were whole.
    if (filling.out_of_memory) throw std::bad_alloc();
    korlix_table& table = *filling.table;
    // One axis serves the whole table: a given start or a calendar label on the first step makes
    // it calendar time. Later steps do not change the choice, and one that cannot be placed on it
    // gets NaN.
    const bool calendar = times.start.given || (table.steps != 0 && table.step_axes[0] == on_calendar);
    table.time_axis = calendar ? KORLIX_CALENDAR_TIME : KORLIX_MODEL_TIME;
    const time_point::axis axis = calendar ? time_point::axis::calendar : time_point::axis::model;
    // Must precede the next line, which overwrites the raw times in place; afterwards they would
    // be converted a second time. A table without steps passes the test too, with nothing to
    // convert.
    if (table.dated.size() == table.steps) keep_both_axes(table, times.start);
    for (std::size_t s = 0; s < table.steps; ++s) table.times[s] = step_time_on(table, s, axis, times.start);
    table.step_axes = {};
    // Each live result keeps address space in proportion to what it holds.
    fit(table.values);
    fit(table.no_number);
    fit(table.record_steps);
    fit(table.record_series);
    fit(table.times);
    fit(table.label_ends);
    // A wide row's cells may come out of their columns' order.
    std::sort(table.no_number.data(), table.no_number.data() + table.no_number.size);
    if (!window_said && filling.odd_times != 0) {
        step_placer placer;
        placer.odd_times = filling.odd_times;
        placer.first_odd = filling.first_odd;
        report_odd_times(messages, placer);
    }
}

}  // namespace korlix::api
