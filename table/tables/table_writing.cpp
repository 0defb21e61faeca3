#include "table/tables/table_writing.hpp"

#include <utility>

#include "platform/open_files.hpp"

namespace korlix {

namespace {

record_sink start_writer(table_writer& writer, bool is_wide, std::FILE* out, const prepared_series& run, bool header) {
    writer.is_wide = is_wide;
    if (is_wide) {
        writer.wide.out = out;
        writer.wide.series = &run;
        start_wide_table(writer.wide, header);
        return record_sink{take_wide_record, &writer.wide};
    }
    writer.list.out = out;
    start_long_list(writer.list, run, header);
    return record_sink{take_long_record, &writer.list};
}

// False when a write failed.
bool finish_writer(table_writer& writer) {
    if (writer.is_wide) {
        finish_wide_table(writer.wide);
        return !writer.wide.failed;
    }
    finish_long_list(writer.list);
    return !writer.list.failed;
}

}  // namespace

record_sink start_table_writing(table_writing& writing, bool is_wide, std::FILE* out, const prepared_series& run,
                                bool header) {
    return start_writer(writing.whole, is_wide, out, run, header);
}

part_output second_part_output(table_writing& writing, const prepared_series& run) {
    part_output parts;
    parts.begin_part = [&writing, &run](std::FILE* scratch) {
        // Each piece's rows begin afresh, in the buffers of the piece before.
        table_writer fresh;
        fresh.wide.line = std::move(writing.second.wide.line);
        fresh.wide.line.size = 0;
        fresh.list.buffer = std::move(writing.second.list.buffer);
        fresh.list.buffer.size = 0;
        writing.second = std::move(fresh);
        return start_writer(writing.second, writing.whole.is_wide, scratch, run, false);
    };
    parts.end_part = [&writing] { return finish_writer(writing.second); };
    parts.append_part = [&writing](std::FILE* scratch) {
        // The first part's last row ends before the second part's first
        // row (that row begins at a date or time pair); a long list's lines
        // stand on their own.
        if (!writing.whole_finished) finish_writer(writing.whole);
        writing.whole_finished = true;
        writing.second_lost =
            !append_file(scratch, writing.whole.is_wide ? writing.whole.wide.out : writing.whole.list.out) ||
            writing.second_lost;
    };
    return parts;
}

bool finish_table_writing(table_writing& writing) {
    if (!writing.whole_finished) finish_writer(writing.whole);
    writing.whole_finished = true;
    return !writing.second_lost;
}

}  // namespace korlix
