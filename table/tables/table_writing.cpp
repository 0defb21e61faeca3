/*
 * Sends records to a wide table or a long list, as the form says, and joins rows written side by
 * side into one output. The first part's rows go through `whole`, while each helper writes its
 * pieces into scratch files through its own writer. Appending a piece first ends the last row of
 * `whole`, then copies the scratch text after it. Counts of hidden values are kept by piece number
 * and added up in the order of appending, so finishing comes before asking for the totals.
 */
#include "table/tables/table_writing.hpp"

#include <utility>

#include "platform/open_files.hpp"

namespace korlix {

namespace {

// The wide table keeps a pointer to `run`, which must therefore outlive the writing.
record_sink start_writer(table_writer& writer, const table_form& form, std::FILE* out, const prepared_series& run) {
    writer.form = form;
    writer.wide.values.digits = writer.list.values.digits = form.digits;
    writer.wide.full_labels = writer.list.full_labels = form.full_labels;
    if (form.is_wide) {
        writer.wide.out = out;
        writer.wide.series = &run;
        start_wide_table(writer.wide, form.header);
        return wide_table_sink(writer.wide);
    }
    writer.list.out = out;
    start_long_list(writer.list, run, form.header);
    return long_list_sink(writer.list);
}

const value_writer& values_of(const table_writer& writer) {
    return writer.form.is_wide ? writer.wide.values : writer.list.values;
}

// False when a write failed.
bool finish_writer(table_writer& writer) {
    if (writer.form.is_wide) {
        finish_wide_table(writer.wide);
        return !writer.wide.failed;
    }
    finish_long_list(writer.list);
    return !writer.list.failed;
}

}  // namespace

record_sink start_table_writing(table_writing& writing, const table_form& form, std::FILE* out,
                                const prepared_series& run) {
    return start_writer(writing.whole, form, out, run);
}

value_writer table_values(const table_writing& writing) {
    value_writer values = values_of(writing.whole);
    add_hidden_values(values, writing.second_values);
    return values;
}

part_output second_part_output(table_writing& writing, const prepared_series& run) {
    part_output parts;
    parts.most_helpers = most_piece_writers;
    parts.begin_part = [&writing, &run](std::FILE* scratch, std::size_t helper) {
        // Each piece's rows begin afresh, in the buffers of its helper's piece before.
        table_writer& piece = writing.pieces[helper];
        // A default writer clears all state of the helper's last piece; only the buffers move
        // over, to save allocating them again, with size 0 so that no old text is written.
        table_writer fresh;
        fresh.wide.line = std::move(piece.wide.line);
        fresh.wide.line.size = 0;
        fresh.list.buffer = std::move(piece.list.buffer);
        fresh.list.buffer.size = 0;
        piece = std::move(fresh);
        table_form form = writing.whole.form;
        // The piece's text lands in the middle of the table, where a second header would be read
        // as a row.
        form.header = false;
        return start_writer(piece, form, scratch, run);
    };
    parts.end_part = [&writing](std::size_t helper, std::size_t number) {
        const bool written = finish_writer(writing.pieces[helper]);
        // The writer is finished before the lock, so helpers don't wait for each other's writes.
        // The vector needs it, as a resize may move all entries. If piece 3 ends first, the vector
        // grows to four entries, and 0 to 2 stay default until their pieces end.
        const std::lock_guard lock(writing.mutex);
        if (writing.piece_values.size() <= number) writing.piece_values.resize(number + 1);
        writing.piece_values[number] = values_of(writing.pieces[helper]);
        return written;
    };
    parts.append_part = [&writing](std::FILE* scratch, std::size_t number) {
        // The first part's last row ends before the first piece's first row
        // (that row begins at a date or time pair); a long list's lines
        // stand on their own.
        if (!writing.whole_finished) finish_writer(writing.whole);
        writing.whole_finished = true;
        add_hidden_values(writing.second_values, writing.piece_values[number]);
        // append_file comes first in the condition, so a piece is still appended after an earlier
        // one was lost, and the flag, once set, stays set.
        writing.second_lost =
            !append_file(scratch, writing.whole.form.is_wide ? writing.whole.wide.out : writing.whole.list.out) ||
            writing.second_lost;
    };
    return parts;
}

bool finish_table_writing(table_writing& writing) {
    // With no piece appended, the last row of `whole` is still open here; otherwise append_part
    // has ended it, and it must not be ended twice.
    if (!writing.whole_finished) finish_writer(writing.whole);
    writing.whole_finished = true;
    return !writing.second_lost;
}

}  // namespace korlix
