#include "extract/scan_transient.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "extract/bulk_paths.hpp"
#include "extract/number_fields.hpp"
#include "extract/number_rules.hpp"
#include "extract/transient_format.hpp"

namespace korlix {

namespace {

// The date or time of the step being read, written first in every record.
// A date pair keeps its whole second line: the label is its first ten
// characters, the rest may hold the time of day.
struct label_text {
    std::size_t size = 0;
    std::size_t step_size = 0;
    bool is_date = false;
    char chars[max_line_chars + 1];
};

void set_date_label(label_text& label, std::string_view line) noexcept {
    std::string_view text = text_of(line);
    text = text.substr(0, text.find('\n'));
    label.step_size = text.copy(label.chars, text.size());
    label.size = std::min(label.step_size, date_chars);
    label.is_date = true;
}

// A time that is not a number leaves the label empty.
void set_time_label(label_text& label, std::string_view line) noexcept {
    const std::optional<double> time = read_floating_point(text_of(line));
    label.size = time ? write_fixed_point(*time, label.chars) : 0;
    label.step_size = label.size;
    label.is_date = false;
}

// The key of number `number` in a canonical field of `width` columns:
// blanks, then its digits. 0, which no canonical field has, when it has no
// such field (negative, or more digits than columns).
std::uint64_t field_key(std::int32_t number, std::size_t width) noexcept {
    if (number < 0) return 0;
    char digits[16];
    const std::size_t count = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
    if (count > width) return 0;
    char field[8] = {};
    std::memset(field, ' ', width);
    std::memcpy(field + width - count, digits, count);
    return load_key(field);
}

enum class line_kind { data, not_data };

struct scan {
    line_reader& reader;
    const series_plan& plan;
    scan_scratch scratch;
    record_sink sink;
    const bulk_paths& bulk;
    std::int64_t width = default_number_width;

    label_text label;
    std::uint64_t label_pairs = 0;
    std::uint64_t blocks = 0;        // blocks opened so far
    std::ptrdiff_t shared_open = -1; // the shared group whose block is open
    bool each_line = false;          // a group with its own state: no bulk paths
    bool stopped = false;            // the sink refused a record

    bool bulk_lines = false;
    line_start_filter line_starts;
    bool bulk_fields = false;
    field_layout layout;
    key_matcher matcher;             // for the open shared group: a filter, or one key
    // Data lines read line by line before the bulk path is tried again: 0
    // while it passes over lines; after it has found nothing to pass over a
    // few times in a row (every line holds a wanted number), it rests for
    // longer and longer stretches, so that a dense set of numbers costs no
    // bulk work that comes to nothing.
    std::uint32_t bulk_rest = 0;
    std::uint32_t bulk_misses = 0;
    // Data lines as simulations write them are read whole (null: never)
    // where most lines hold a wanted number: while the bulk path rests, or
    // without one. A line the bulk path stopped at holds one or two; its
    // number fields up to them are read alone.
    decltype(bulk_paths::read_regular_data_line) read_regular = nullptr;
    regular_line_shape regular_shape;
    bool lines_dense = true;
};

void emit(scan& s, std::uint32_t series, std::string_view value_text) noexcept {
    scan_record record{series, static_cast<std::uint32_t>(s.label.step_size), std::string_view(s.label.chars, s.label.size),
                       s.label_pairs, s.label.is_date, true, false, {}, 0};
    record.plain = read_plain_decimal(value_text, record.decimal);
    if (!record.plain) {
        const std::optional<double> value = read_any_floating_point(value_text);
        record.has_value = value.has_value();
        record.other_value = value.value_or(0);
    }
    if (s.scratch.fortran != nullptr && record.has_value &&
        take_fortran_value(*s.scratch.fortran, value_text, static_cast<std::size_t>(value_field_width), record.plain,
                           record.decimal, record.other_value)) {
        record.plain = false;
    }
    if (!s.sink.take(s.sink.context, record)) s.stopped = true;
}

// The same for a value read whole.
void emit_regular(scan& s, std::uint32_t series, const char* field, const regular_pair& pair) noexcept {
    scan_record record{series, static_cast<std::uint32_t>(s.label.step_size), std::string_view(s.label.chars, s.label.size),
                       s.label_pairs, s.label.is_date, true, true, {}, 0};
    if (has_number(pair)) {
        record.decimal = regular_pair_value(field, pair);
    } else {
        record.has_value = false;
        record.plain = false;
    }
    if (!s.sink.take(s.sink.context, record)) s.stopped = true;
}

void close_group(scan& s, std::size_t group) noexcept {
    s.scratch.groups[group].open = false;
    if (static_cast<std::ptrdiff_t>(group) == s.shared_open) s.shared_open = -1;
}

void open_group(scan& s, std::size_t group) noexcept {
    const series_group& g = s.plan.groups[group];
    group_state& state = s.scratch.groups[group];
    state.open = true;
    state.still_wanted = g.entry_count;
    state.block = ++s.blocks;
    ++state.blocks;
    if (g.own_state) return;
    s.shared_open = static_cast<std::ptrdiff_t>(group);
    // A new block may want other numbers: the bulk path gets its chance.
    s.bulk_rest = 0;
    s.bulk_misses = 0;
    if (g.distinct_numbers > 1) {
        s.matcher = key_matcher{0, s.scratch.filter_words.data() + g.first_filter_word,
                                64 - static_cast<int>(g.filter_bits_log2)};
    } else {
        s.matcher = key_matcher{field_key(s.plan.entries[g.first_entry].number, s.layout.width), nullptr, 64};
    }
}

// The open block of a group, as a line searches it.
struct block_search {
    scan& s;
    std::size_t group;
    const series_group& g;
    group_state& state;
    const plan_entry* last_entry;
};

block_search search_of(scan& s, std::size_t group) noexcept {
    const series_group& g = s.plan.groups[group];
    return {s, group, g, s.scratch.groups[group], s.plan.entries.data() + g.first_entry + g.entry_count};
}

// Gives each series of the group that wants `number` and has no record in
// this block its record, made by `emit(series)`. True when the line is done
// with: the sink refused a record, or every series of the group has its
// record and the block is left.
template <typename Emit>
bool take_number(const block_search& b, std::int32_t number, Emit emit) noexcept {
    for (const plan_entry* entry = find_number(b.s.plan, b.g, number);
         entry != nullptr && entry != b.last_entry && entry->number == number; ++entry) {
        std::uint64_t& found = b.s.scratch.found_in_block[entry->series];
        if (found == b.state.block) continue;
        found = b.state.block;
        --b.state.still_wanted;
        emit(entry->series);
        if (b.s.stopped) return true;
    }
    if (b.state.still_wanted != 0) return false;
    close_group(b.s, b.group);
    return true;
}

// A data line read whole: its pairs in column order.
void search_regular_line(scan& s, std::size_t group, std::string_view line, const regular_data_line& read) noexcept {
    const block_search b = search_of(s, group);
    const char* field = line.data() + s.layout.width;
    for (int pair = 0; pair < read.pairs; ++pair, field += s.layout.pair_width) {
        if (take_number(b, read.numbers[pair],
                        [&](std::uint32_t series) { emit_regular(s, series, field, read.pair[pair]); })) {
            return;
        }
    }
}

// One line of an open block. A line that begins with a whole number is a
// data line; its pairs are read in column order up to the first number
// field that holds no number, and each series of the group takes the first
// pair that holds its number: the value is read from the start of the
// pair's value field and runs to wherever the number ends. Once every
// series of the group has its record, the block is left.
line_kind search_block(scan& s, std::size_t group, std::string_view line) noexcept {
    regular_data_line read;
    if (s.read_regular != nullptr && s.lines_dense && line.ends_with('\n') &&
        s.read_regular(line.data(), line.size() - 1, s.layout, s.regular_shape, read) != 0) {
        search_regular_line(s, group, line, read);
        return line_kind::data;
    }
    const std::string_view text = text_of(line);
    const block_search b = search_of(s, group);
    const std::int64_t pair_width = s.width + value_field_width;
    for (int pair = 0; pair < pairs_per_data_line; ++pair) {
        const std::int64_t first = pair * pair_width;
        const std::optional<std::int32_t> number = read_number_field(text, first, s.width);
        if (!number) {
            // Pair 1's field begins the line: when it holds a number, so does the line.
            if (pair == 0 && !read_whole_number(text)) return line_kind::not_data;
            return line_kind::data;
        }
        const std::string_view value = value_text(columns(text, first + s.width, static_cast<std::int64_t>(text.size())));
        if (take_number(b, *number, [&](std::uint32_t series) { emit(s, series, value); })) break;
    }
    return line_kind::data;
}

// A line outside a date or time pair. `data` tells whether the open shared
// block took it as a data line; a line no block takes is tested for the
// data types.
void take_line(scan& s, std::string_view line) noexcept {
    bool data = false;
    if (s.shared_open >= 0) {
        const auto group = static_cast<std::size_t>(s.shared_open);
        if (search_block(s, group, line) == line_kind::data) {
            data = true;
        } else {
            close_group(s, group);
        }
    }
    for (std::size_t group = 0; group < s.plan.groups.size() && !s.stopped; ++group) {
        const series_group& g = s.plan.groups[group];
        if (g.own_state) {
            if (s.scratch.groups[group].open) {
                if (search_block(s, group, line) == line_kind::data) continue;
                close_group(s, group);
            }
            if (begins_with_keyword(line, g.type, data_type_chars)) open_group(s, group);
        } else if (!data && begins_with_keyword(line, g.type, data_type_chars)) {
            // Only one shared type begins a line; the line is no data line.
            open_group(s, group);
            data = true;
        }
    }
}

void close_all(scan& s) noexcept {
    for (std::size_t group = 0; group < s.plan.groups.size(); ++group) s.scratch.groups[group].open = false;
    s.shared_open = -1;
}

// Which lines the bulk paths may pass over, now that the width is known.
void choose_bulk_paths(scan& s) noexcept {
    // Number fields of 1 to 8 columns are read eight bytes at a time.
    const bool fields_fit = s.width >= 1 && s.width <= static_cast<std::int64_t>(widest_bulk_field);
    if (fields_fit) {
        s.layout = make_field_layout(static_cast<std::size_t>(s.width));
        s.read_regular = s.bulk.read_regular_data_line;
    }
    for (const series_group& g : s.plan.groups) s.each_line = s.each_line || g.own_state;
    if (s.each_line) return;

    unsigned char firsts[16] = {static_cast<unsigned char>(date_keyword[0]), static_cast<unsigned char>(time_keyword[0])};
    int count = 2;
    bool fits = true;
    for (const series_group& g : s.plan.groups) {
        const auto first = static_cast<unsigned char>(type_key(g.type).front());
        if (std::find(firsts, firsts + count, first) != firsts + count) continue;
        if (count == 8) fits = false;
        if (count < 8) firsts[count++] = first;
    }
    const unsigned char lowest = *std::min_element(firsts, firsts + count);
    s.line_starts.by_threshold = lowest >= 'A';
    s.line_starts.threshold = lowest;
    s.line_starts.count = count;
    std::copy(firsts, firsts + count, s.line_starts.bytes);
    s.bulk_lines = s.line_starts.by_threshold || fits;

    if (s.bulk.pass_data_lines != nullptr && fields_fit) {
        s.bulk_fields = true;
        for (const series_group& g : s.plan.groups) {
            if (g.distinct_numbers < 2) continue;
            std::uint64_t* const filter = s.scratch.filter_words.data() + g.first_filter_word;
            const std::size_t words = (std::size_t{1} << g.filter_bits_log2) / 64;
            std::fill(filter, filter + words, 0);
            const int shift = 64 - static_cast<int>(g.filter_bits_log2);
            for (std::uint32_t e = 0; e < g.entry_count; ++e) {
                const std::uint64_t key = field_key(s.plan.entries[g.first_entry + e].number, s.layout.width);
                if (key == 0) continue;
                const std::size_t hash = key_hash(key, shift);
                filter[hash / 64] |= std::uint64_t{1} << (hash % 64);
            }
        }
    }
}

void run(scan& s) noexcept {
    std::string_view line;
    while (!s.stopped) {
        if (!s.each_line) {
            if (s.shared_open < 0) {
                if (s.bulk_lines && !s.bulk.pass_lines(s.reader, s.line_starts)) return;
            } else if (s.bulk_fields) {
                s.lines_dense = s.bulk_rest != 0;
                if (s.bulk_rest != 0) {
                    --s.bulk_rest;
                } else {
                    const std::size_t before = s.reader.begin;
                    (s.matcher.filter != nullptr ? s.bulk.pass_data_lines_filtered : s.bulk.pass_data_lines)(
                        s.reader, s.layout, s.matcher);
                    if (s.reader.begin != before) {
                        s.bulk_misses = 0;
                    } else if (++s.bulk_misses >= 4) {
                        s.bulk_rest = std::min<std::uint32_t>(1u << std::min<std::uint32_t>(s.bulk_misses, 10), 1024);
                    }
                }
            }
        }
        if (!next_line(s.reader, line)) return;
        const bool date = begins_with_keyword(line, date_keyword, date_keyword.size());
        if (date || begins_with_keyword(line, time_keyword, time_keyword.size())) {
            // No block takes this line as a data line, and it opens none.
            close_all(s);
            if (!next_line(s.reader, line)) return;
            if (date)
                set_date_label(s.label, line);
            else
                set_time_label(s.label, line);
            if (s.scratch.steps != nullptr) {
                s.scratch.steps->take(s.scratch.steps->context,
                                      scan_step{std::string_view(s.label.chars, s.label.size),
                                                static_cast<std::uint32_t>(s.label.step_size), s.label_pairs, date});
            }
            ++s.label_pairs;
            continue;
        }
        take_line(s, line);
    }
}

std::uint64_t scan_lines(line_reader& reader, std::int64_t width, const series_plan& plan, scan_scratch scratch,
                         record_sink sink, simd_level level) noexcept {
    scan s{reader, plan, scratch, sink, bulk_paths_for(level), width, {}, 0, 0, -1, false, false,
           false, {}, false, {}, {}, 0, 0, nullptr, {}, true};
    for (group_state& state : scratch.groups) state = group_state{};
    std::fill(scratch.found_in_block.begin(), scratch.found_in_block.end(), 0);
    choose_bulk_paths(s);
    run(s);
    return s.label_pairs;
}

}  // namespace

std::uint64_t scan_transient(byte_source transient, const series_plan& plan, scan_scratch scratch, record_sink sink,
                             simd_level level) noexcept {
    line_reader reader;
    start_reading(reader, transient);
    std::string_view line;
    for (int i = 0; i < header_lines; ++i) {
        if (!next_line(reader, line)) return 0;
    }
    return scan_lines(reader, read_number_width(line), plan, scratch, sink, level);
}

std::uint64_t scan_transient_part(byte_source part, std::int64_t width, const series_plan& plan, scan_scratch scratch,
                                  record_sink sink, simd_level level) noexcept {
    line_reader reader;
    start_reading(reader, part);
    return scan_lines(reader, width, plan, scratch, sink, level);
}

}  // namespace korlix
