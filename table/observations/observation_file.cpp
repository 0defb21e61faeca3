/*
 * Reads observations from CSV text, site sample text or given columns into one common set of field
 * views, and turns those fields into numbers and groups. start_observations settles the source and
 * the column places, after which next_observation hands out a row per call. The reader holds the
 * position and the buffers the views may point into, so a view must not be used after the next row
 * is read. A first pass can keep field_places for each row, from which fields_at finds the fields
 * again in a second pass. Functions that take `error` set it when input is wrong.
 */
#include "table/observations/observation_file.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>

#include "extract/number_rules.hpp"
#include "table/run/messages.hpp"
#include "table/run/text_file.hpp"

namespace korlix {

namespace {


// Only `text` is folded, so `name` must be given in lower case: " Time " matches "time".
bool is_named(std::string_view text, std::string_view name) {
    text = trimmed(text);
    if (text.size() != name.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[i]) return false;
    }
    return true;
}

std::string at_line(std::size_t line) { return "line " + std::to_string(line) + ": "; }

bool is_digits(std::string_view text) {
    text = trimmed(text);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c); });
}

// Two neighbouring fields that are a number and digits, as "0,75" splits.
bool looks_like_decimal_comma(const std::vector<std::string_view>& row) {
    // A sign is taken off the first field only, so "-0" and "75" match as well. Rows of plain
    // whole numbers match too, such as a time 5 beside a value 12, so the result serves only as a
    // hint added to an error already found.
    for (std::size_t i = 1; i < row.size(); ++i) {
        std::string_view whole = trimmed(row[i - 1]);
        if (!whole.empty() && (whole.front() == '-' || whole.front() == '+')) whole.remove_prefix(1);
        if (is_digits(whole) && is_digits(row[i])) return true;
    }
    return false;
}

// Reads one line into four words without the CSV reader. At the end of the text it returns false
// and leaves `error` untouched, which is how the caller tells the end from a bad line.
bool next_site_sample(observation_reader& reader, observation_fields& fields, std::string& error) {
    csv_cursor& cursor = reader.cursor;
    while (cursor.at < cursor.text.size()) {
        // A last line without a newline ends at the text's end. The cursor then stands one past
        // the end, which the loop's `<` test allows for.
        const std::size_t end = std::min(cursor.text.find('\n', cursor.at), cursor.text.size());
        const std::string_view line = cursor.text.substr(cursor.at, end - cursor.at);
        // The line is counted before it is looked at, so blank lines skipped below still count in
        // the numbers that messages give.
        const std::size_t line_number = cursor.line++;
        cursor.at = end + 1;
        std::string_view words[4];
        std::size_t count = 0;
        for (std::size_t at = 0; at < line.size();) {
            while (at < line.size() && is_white_space(line[at])) ++at;
            const std::size_t start = at;
            while (at < line.size() && !is_white_space(line[at])) ++at;
            // Counting goes on past four words while only the first four are stored, so the
            // message can state the real number. White space at the line's end yields an empty
            // word, which `at > start` leaves out.
            if (at > start && count++ < 4) words[count - 1] = line.substr(start, at - start);
        }
        if (count == 0) continue;
        if (count != 4) {
            error = at_line(line_number) + "a site sample line holds four fields (site date time value), not " +
                    std::to_string(count);
            return false;
        }
        // The time field is one view, but date and time are two words with any white space between
        // them. They are joined in the reader's own string, which the next sample overwrites.
        reader.date_and_time.assign(words[1]);
        reader.date_and_time += ' ';
        reader.date_and_time += words[2];
        // Only the shape is tested here: ten characters with '/' at the third, and eight for the
        // time. The size test comes first so that index 2 exists. Whether the digits form a date
        // is left to read_time.
        if (words[1].size() != 10 || words[1][2] != '/' || words[2].size() != 8) {
            error = at_line(line_number) + "a site sample date and time are DD/MM/YYYY HH:MM:SS, not " +
                    in_quotes(reader.date_and_time);
            return false;
        }
        fields = observation_fields{line_number, {}, words[0], reader.date_and_time, words[3], {}, {}, {}, {}};
        return true;
    }
    return false;
}

// The fields of a row with the header's fields, trimmed.
void fields_of_row(const observation_reader& reader, std::span<const std::string_view> row, std::size_t line,
                   observation_fields& fields) {
    // A column the header lacks has index -1 and gives an empty view, the same as an empty cell.
    // Any other index must lie within `row`, so callers check the number of fields first.
    const auto field = [&](std::ptrdiff_t index) {
        return index >= 0 ? trimmed(row[static_cast<std::size_t>(index)]) : std::string_view();
    };
    fields = observation_fields{line,
                                field(reader.name),
                                field(reader.series),
                                field(reader.time),
                                field(reader.observed),
                                field(reader.reference_series),
                                field(reader.reference_time),
                                field(reader.weight),
                                field(reader.group)};
}

// The places of `fields`, which lie in the text past `row` (where the
// row's reading began, at `row_at`), into `places`; read_again when a field
// lies 64 KiB or more from there. Written in place: a copy of the places
// would read them back in pieces other than those just written.
void places_in_text(const char* row, std::size_t row_at, const observation_fields& fields, field_places& places) {
    // The order here is the one fields_at uses for its indices 0 to 6; change both together. The
    // series is left out.
    const std::string_view placed[] = {fields.name,           fields.time,   fields.observed, fields.reference_series,
                                       fields.reference_time, fields.weight, fields.group};
    places.at = row_at;
    std::size_t widest = 0;
    for (std::size_t i = 0; i < std::size(placed); ++i) {
        // An empty field may have no address inside the text, so its offset is set to 0 rather
        // than worked out.
        const std::size_t offset = placed[i].empty() ? 0 : static_cast<std::size_t>(placed[i].data() - row);
        // An OR is never less than any of its operands, so one test after the loop catches every
        // field too far or too long. It may also reach 65535 from smaller values, as 32768 | 32767
        // does; that row is merely read again, at the cost of time only.
        widest |= offset | placed[i].size();
        places.offset[i] = static_cast<std::uint16_t>(offset);
        places.size[i] = static_cast<std::uint16_t>(placed[i].size());
    }
    // This mark also covers offsets and sizes that the casts above cut short, since fields_at
    // looks at it before using any of them.
    if (widest >= read_again) places.size[0] = read_again;
}

// A row on one line without quotes, with the header's fields and a series,
// as most are: read without the general reader, and its places found as it
// is read. False, having read nothing, for any other row, which the
// general reader reads (or finds wrong).
bool next_unquoted_observation(observation_reader& reader, observation_fields& fields, field_places& places) {
    const std::span<std::string_view> row(reader.unquoted_fields);
    // A header of more than 32 columns does not fit the fixed array, so its rows go through the
    // general reader.
    if (reader.columns > row.size()) return false;
    // Works on a copy of the cursor, so that a row refused here leaves the reader where it was and
    // the general reader starts at the same place. `fields` may have been overwritten by then.
    csv_cursor cursor = reader.cursor;
    if (next_unquoted_row(cursor, row.first(reader.columns)) != reader.columns) return false;
    fields_of_row(reader, row, reader.cursor.line, fields);
    // A row without a series is refused without a message; the general reader reads it again and
    // reports it.
    if (fields.series.empty()) return false;
    // Places count from where the row's reading began, so they are taken before the reader's
    // cursor moves on.
    places_in_text(reader.cursor.text.data() + reader.cursor.at, reader.cursor.at, fields, places);
    reader.cursor = cursor;
    return true;
}

// The columns the header's fields name, into `reader`.
bool read_header(observation_reader& reader, std::span<const std::string_view> header, std::size_t header_line,
                 std::string& error) {
    reader.columns = header.size();
    // A column read twice would leave one of them unread, unseen.
    const auto column = [&](std::string_view name, std::ptrdiff_t& index) {
        // The search goes on after a match so as to find a second one. Indices count from 0 but
        // the message counts from 1: matches at 0 and 3 are told as fields 1 and 4.
        index = -1;
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (!is_named(header[i], name)) continue;
            if (index >= 0) {
                error = at_line(header_line) + "the header names the column " + std::string(name) + " twice (fields " +
                        std::to_string(index + 1) + " and " + std::to_string(i + 1) + ")";
                return false;
            }
            index = static_cast<std::ptrdiff_t>(i);
        }
        return true;
    };
    // The first column named twice ends the chain, so its message is not replaced by a later one.
    if (!column("series", reader.series) || !column("time", reader.time) || !column("observed", reader.observed) ||
        !column("name", reader.name) || !column("reference_series", reader.reference_series) ||
        !column("reference_time", reader.reference_time) || !column("weight", reader.weight) ||
        !column("group", reader.group)) {
        return false;
    }
    if (reader.series < 0 || reader.time < 0) {
        error = at_line(header_line) + "the header names no " + std::string(reader.series < 0 ? "series" : "time") +
                " column (it needs series and time; observed and name may follow)";
        return false;
    }
    return true;
}

// The next row of the columns given, numbered as a file's line.
bool next_given_row(observation_reader& reader, observation_fields& fields, std::string& error) {
    const observation_columns& given = *reader.given;
    if (reader.next_row >= given.rows) return false;
    const std::size_t row = reader.next_row++;
    // The cells are viewed, not copied. Each column must hold `rows` cells, and there may be no
    // more columns of cells than heads, as given_row has one place for each head.
    for (std::size_t c = 0; c < given.cells.size(); ++c) reader.given_row[c] = given.cells[c][row];
    fields_of_row(reader, reader.given_row, row + 2, fields);
    if (fields.series.empty()) {
        error = at_line(row + 2) + "no series";
        return false;
    }
    return true;
}

}  // namespace

bool start_observations(observation_reader& reader, const observation_input& input, std::string& error) {
    // Clears the position, column places and buffers of an earlier reading, so one reader can
    // serve several passes.
    reader = observation_reader{};
    if (input.columns != nullptr) {
        if (input.columns->heads.empty()) {
            error = "it holds no header line (series,time,observed,name)";  // as a file of no columns
            return false;
        }
        reader.given = input.columns;
        reader.given_row.resize(input.columns->heads.size());
        const std::vector<std::string_view> header(input.columns->heads.begin(), input.columns->heads.end());
        return read_header(reader, header, 1, error);
    }
    reader.site_samples = input.site_samples;
    reader.cursor.text = input.text;
    // Site samples have no header, so no column places are set and the first line is already data.
    if (reader.site_samples) return true;
    std::size_t header_line = 0;
    if (!next_csv_row(reader.cursor, reader.row, header_line, error)) {
        // A failure without a message means that the text ended before any row, which is an error
        // here though not in later reads.
        if (error.empty()) error = "it holds no header line (series,time,observed,name)";
        return false;
    }
    return read_header(reader, reader.row.fields, header_line, error);
}

// False means either the end or a bad row, and only `error` tells them apart. Pass it in empty,
// since the end of given rows or site samples does not clear it.
bool next_observation(observation_reader& reader, observation_fields& fields, std::string& error) {
    if (reader.given != nullptr) return next_given_row(reader, fields, error);
    if (reader.site_samples) return next_site_sample(reader, fields, error);
    std::size_t line = 0;
    if (!next_csv_row(reader.cursor, reader.row, line, error)) return false;
    const std::vector<std::string_view>& row = reader.row.fields;
    // Every line has the header's fields: a field more or less shifts the
    // columns, and which one moved cannot be told.
    if (row.size() < reader.columns) {
        error = at_line(line) + "too few fields (" + std::to_string(row.size()) + ", the header has " +
                std::to_string(reader.columns) + ")";
        return false;
    }
    if (row.size() > reader.columns) {
        error = at_line(line) + "too many fields (" + std::to_string(row.size()) + ", the header has " +
                std::to_string(reader.columns) + ")";
        // With three columns, "w1,0,75,3" has four fields, and "0" beside "75" brings out the
        // hint.
        if (looks_like_decimal_comma(row)) error += "; a decimal comma? write 0.75, not 0,75, or quote the field";
        return false;
    }
    fields_of_row(reader, row, line, fields);
    if (fields.series.empty()) {
        error = at_line(line) + "no series";
        return false;
    }
    return true;
}

void places_of(const observation_reader& reader, const observation_fields& fields, std::size_t row_at,
               field_places& places) {
    // Given cells and a site sample's joined time do not lie in the file's text, so no offset from
    // the row's start can describe them. Such rows keep only their starting place and the mark to
    // read them again.
    if (reader.site_samples || reader.given != nullptr || !reader.row.unquoted.empty()) {
        places = field_places{};
        places.at = row_at;
        places.size[0] = read_again;
        return;
    }
    places_in_text(reader.cursor.text.data() + row_at, row_at, fields, places);
}

bool next_observation(observation_reader& reader, observation_fields& fields, field_places& places, std::string& error) {
    if (reader.given == nullptr && !reader.site_samples && next_unquoted_observation(reader, fields, places)) return true;
    // Taken before the read, which moves the position on. For given columns it is a row index,
    // otherwise a byte offset; fields_at sets back the matching one.
    const std::size_t row_at = reader.given != nullptr ? reader.next_row : reader.cursor.at;
    if (!next_observation(reader, fields, error)) return false;
    places_of(reader, fields, row_at, places);
    return true;
}

void fields_at(observation_reader& reader, const field_places& places, observation_fields& fields) {
    // Reading again moves the reader's position but does not set back the cursor's line count, so
    // do not rely on `fields.line` for a row of text. The series is filled in on this path, while
    // the quick path below leaves it empty.
    if (places.size[0] == read_again) {
        (reader.given != nullptr ? reader.next_row : reader.cursor.at) = places.at;
        std::string error;
        next_observation(reader, fields, error);  // read before without an error
        return;
    }
    // The reader must hold the same text as when the places were taken, as the offsets are not
    // checked against it.
    const char* const row = reader.cursor.text.data() + places.at;
    const auto field = [&](std::size_t i) { return std::string_view(row + places.offset[i], places.size[i]); };
    fields = observation_fields{0,        field(0), {},       field(1), field(2),
                                field(3), field(4), field(5), field(6)};
}

// The time is required, so an empty field goes to read_time like any other text.
std::optional<time_point> observation_time(const observation_fields& fields, std::string& error) {
    const std::optional<time_point> time = read_time(fields.time);
    if (!time) {
        error = at_line(fields.line) + "the time " + in_quotes(fields.time) +
                " is neither a model time nor a date (2024-05-01, 2024-05-01 13:30, 01.05.2024, 01/05/2024)";
    }
    return time;
}

bool observed_value(const observation_fields& fields, std::optional<double>& observed, std::string& error) {
    observed.reset();
    if (fields.observed.empty()) return true;
    observed = read_model_time(fields.observed);
    // An infinite result counts as a failure. Having a value without a finite one is what adds the
    // words about the range to the message, and the value is then dropped so that the caller never
    // sees it.
    if (observed && std::isfinite(*observed)) return true;
    error = at_line(fields.line) + "the observed value " + in_quotes(fields.observed) + " is not a number" +
            (observed ? " a double holds (beyond 1.8e308)" : "");
    observed.reset();
    return false;
}

// True with `time` empty means that no reference time was given.
bool reference_time(const observation_fields& fields, std::optional<time_point>& time, std::string& error) {
    time.reset();
    if (fields.reference_time.empty()) return true;
    time = read_time(fields.reference_time);
    if (time) return true;
    error = at_line(fields.line) + "the reference time " + in_quotes(fields.reference_time) +
            " is neither a model time nor a date (2024-05-01, 2024-05-01 13:30, 01.05.2024, 01/05/2024)";
    return false;
}

bool observation_weight(const observation_fields& fields, double& weight, std::string& error) {
    // Set before anything is read, so the weight is 1 both for an empty field and after a failure.
    weight = 1;
    if (fields.weight.empty()) return true;
    const std::optional<double> read = read_model_time(fields.weight);
    if (read && std::isfinite(*read) && *read >= 0) {
        weight = *read;
        return true;
    }
    error = at_line(fields.line) + "the weight " + in_quotes(fields.weight) + " is not a number of zero or more";
    return false;
}

namespace {

bool is_group_character(char c) { return is_digit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "all", whatever its case: the fit's row of all observations.
bool is_summary_name(std::string_view group) {
    constexpr std::string_view summary = "all";
    // Sizes are compared first because std::equal takes its length from `group` alone. Setting bit
    // 0x20 turns 'A' (0x41) into 'a' (0x61) and leaves lower-case letters as they are.
    return group.size() == summary.size() &&
           std::equal(group.begin(), group.end(), summary.begin(), [](char a, char b) { return (a | 0x20) == b; });
}

// An empty group passes, since all_of holds for no characters; it stands for a group not given.
bool group_reads(std::string_view group) {
    return group.size() <= longest_group && std::all_of(group.begin(), group.end(), is_group_character) &&
           !is_summary_name(group);
}

}  // namespace

bool group_is_valid(const observation_fields& fields, std::string& error) {
    const std::string_view group = fields.group;
    if (group_reads(group)) return true;
    // group_reads tells only that something is wrong, so the cause is worked out here: characters
    // first, then length, and what remains is the reserved name.
    const bool valid = std::all_of(group.begin(), group.end(), is_group_character);
    error = at_line(fields.line) + "the group " + in_quotes(group) + " " +
            (!valid                        ? "holds a character other than a letter, a digit or _"
             : group.size() > longest_group ? "is longer than 20 characters"
                                            : "is the name of the fit's row of all observations: name the group otherwise");
    return false;
}

// Reads all fields without building messages, and goes back for the message only when something
// failed. On false, `values` may be partly filled and should not be used.
bool read_observation_values(const observation_fields& fields, observation_values& values, std::string& error) {
    bool read = read_time(fields.time, values.time);
    values.observed = std::numeric_limits<double>::quiet_NaN();
    // `read` stands last in the chain, so this field is converted even when an earlier one failed.
    // The lines below do the same.
    if (!fields.observed.empty()) read = read_model_time(fields.observed, values.observed) && std::isfinite(values.observed) && read;
    values.has_reference_time = !fields.reference_time.empty();
    if (values.has_reference_time) read = read_time(fields.reference_time, values.reference_time) && read;
    values.weight = 1;
    if (!fields.weight.empty()) {
        read = read_model_time(fields.weight, values.weight) && std::isfinite(values.weight) && values.weight >= 0 && read;
    }
    read = read && group_reads(fields.group);
    if (read) return true;
    // The message of the first field that is wrong.
    std::optional<double> observed;
    std::optional<time_point> reference;
    // These three only receive values that are thrown away. The functions run in the order the
    // header promises, and the first to fail stops the chain with its own message in `error`.
    double weight = 0;
    if (observation_time(fields, error) && observed_value(fields, observed, error) &&
        reference_time(fields, reference, error) && observation_weight(fields, weight, error)) {
        group_is_valid(fields, error);
    }
    return false;
}

std::string observation_group(const observation_fields& fields, std::string_view type) {
    std::string group;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // A given group is returned without "_diff" and without a length check, so it should have
    // passed group_is_valid before.
    if (!fields.group.empty()) {
        for (const char c : fields.group) group += lower(c);
        return group;
    }
    for (const char c : type) {
        if (is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) group += lower(c);
    }
    if (group.empty()) group = "obs";
    // A type "All" would give the reserved "all", so it becomes "all_type", or "all_type_diff" for
    // a difference.
    if (is_summary_name(group)) group = "all_type";
    // A group name holds 20 characters at most.
    const std::string_view ending = is_difference(fields) ? "_diff" : "";
    // The base is cut to make room for the ending: 20 less the 5 of "_diff" leaves 15 characters
    // for a difference. A shorter base is kept whole.
    group.resize(std::min(group.size(), longest_group - ending.size()));
    group += ending;
    return group;
}

int read_observation_text(run_state& run, const std::string& path, std::size_t (*room)(std::size_t size),
                          text_in_block& text, const std::string* given) {
    // `given` wins over the path, which then serves only as a name.
    return given != nullptr ? take_given_text(run.messages, "observation file", path, *given, room, text)
                            : read_text_file(run, "observation file", path, room, text);
}

bool is_site_sample_file(observation_format format, std::string_view path) {
    // A format chosen outright decides without regard to the name. By extension, "WELLS.SMP"
    // counts, but a path of just ".smp" does not, as something must stand before the extension.
    return format == observation_format::smp ||
           (format == observation_format::by_extension && path.size() > 4 && is_named(path.substr(path.size() - 4), ".smp"));
}

}  // namespace korlix
