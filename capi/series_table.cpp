#include "capi/series_table.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korlix::api {

namespace {

constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// The step of `record` on the table's axis: the calendar where the run has
// a start or the first step is dated, else model time.
void open_step(table_filling& filling, const scan_record& record) {
    korlix_table& table = *filling.table;
    if (!filling.axis_chosen) {
        const bool calendar = filling.times->start.given || record.date_label;
        filling.placer.axis = calendar ? time_point::axis::calendar : time_point::axis::model;
        table.time_axis = calendar ? KORLIX_CALENDAR_TIME : KORLIX_MODEL_TIME;
        filling.axis_chosen = true;
    }
    table.label_text += label_of(record, filling.full_labels);
    push(table.label_ends, static_cast<std::uint64_t>(table.label_text.size()));
    push(table.times, place_step(filling.placer, record).value_or(no_value));
    ++table.steps;
}

double value_of(const scan_record& record) { return record.has_value ? *record_value(record) : no_value; }

bool take_wide(void* context, const scan_record& record) {
    table_filling& filling = *static_cast<table_filling*>(context);
    korlix_table& table = *filling.table;
    const bool opens = opens_row(filling.rows, record);
    enter_row(filling.rows, record, opens);
    if (opens) {
        open_step(filling, record);
        std::fill_n(grow(table.values, table.series), table.series, no_value);
    }
    const std::uint64_t entry = (table.steps - 1) * table.series + record.series;
    table.values[entry] = value_of(record);
    if (!record.has_value) push(table.no_number, entry);
    ++table.records[record.series];
    return true;
}

bool take_long(void* context, const scan_record& record) {
    table_filling& filling = *static_cast<table_filling*>(context);
    korlix_table& table = *filling.table;
    if (table.steps == 0 || record.label_pairs != filling.step_pairs) {
        filling.step_pairs = record.label_pairs;
        open_step(filling, record);
    }
    if (!record.has_value) push(table.no_number, static_cast<std::uint64_t>(table.values.size));
    push(table.values, value_of(record));
    push(table.record_steps, static_cast<std::uint64_t>(table.steps - 1));
    push(table.record_series, record.series);
    ++table.records[record.series];
    return true;
}

}  // namespace

void start_table_filling(table_filling& filling, korlix_table& table, const time_settings& times, bool full_labels) {
    filling.table = &table;
    filling.times = &times;
    filling.full_labels = full_labels;
    filling.placer.start = &times.start;
    filling.rows.row_of.assign(table.series, 0);
    table.records.assign(table.series, 0);
}

record_sink table_filling_sink(table_filling& filling) {
    return record_sink{filling.table->form == KORLIX_WIDE ? take_wide : take_long, &filling};
}

void finish_table_filling(table_filling& filling, bool window_said) {
    korlix_table& table = *filling.table;
    // A wide row's cells may come out of their columns' order.
    std::sort(table.no_number.data(), table.no_number.data() + table.no_number.size);
    if (!window_said) report_odd_times(filling.placer);
}

}  // namespace korlix::api
