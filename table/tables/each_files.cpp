#include "table/tables/each_files.hpp"

#include <algorithm>
#include <system_error>

#include "extract/csv_record.hpp"
#include "table/run/output_guard.hpp"
#include "table/run/messages.hpp"

namespace korlix {

namespace {

// Files held open from start to end when a run has no more than these (and
// half the files the process may open); beyond, each write opens its file
// and closes it again.
constexpr std::size_t most_open_files = 256;
// What --each gathers for all files together before writing.
constexpr std::size_t buffer_budget = 64 * 1024 * 1024;

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 characters pass
// unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_device_name(std::string_view value) {
    // Windows ignores the extension and blanks before it.
    std::string stem(value.substr(0, value.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), upper);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" || stem == "CONOUT$") {
        return true;
    }
    // Exactly one digit, or one superscript digit of two bytes, must follow the three letters:
    // "com1.csv" is a device name, "COM10" and "COMMA" are not.
    if ((stem.starts_with("COM") || stem.starts_with("LPT")) && stem.size() >= 4) {
        const std::string_view number = std::string_view(stem).substr(3);
        // COM1 to COM9, COM0, and the superscript digits 1, 2 and 3 in UTF-8.
        return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
               number == "\xC2\xB2" || number == "\xC2\xB3";
    }
    return false;
}

struct opening {
    each_files& files;
    std::FILE* source;
    std::vector<bool> created;
    std::vector<std::filesystem::path> folders_made;
};

// Removes what this run made: files, then folders, deepest first.
void undo(opening& o) {
    for (std::size_t i = 0; i < o.files.paths.size(); ++i) {
        output_file& file = o.files.open[i];
        file.created = o.created[i];
        discard_output(file, o.files.paths[i]);
    }
    std::error_code ignored;
    // make_folders notes a parent before its child, so going backwards empties each folder before
    // its turn. The remove takes only an empty folder: one that has got other contents stays, and
    // the error is ignored.
    for (auto folder = o.folders_made.rbegin(); folder != o.folders_made.rend(); ++folder) {
        std::filesystem::remove(*folder, ignored);
    }
}

int fail(opening& o, std::string_view text) {
    undo(o);
    return file_error(o.files.messages, text);
}

// Checks an open file against the transient file (done by the open; the
// guard has checked the rest); closes it unless all stay open.
int check_open_file(opening& o, std::size_t i, output_state state, std::string_view failing) {
    const std::string& name = o.files.names[i];
    if (state == output_state::is_source) {
        return fail(o, in_brackets(name) + " is the transient file itself; no file was written");
    }
    if (state != output_state::open) return fail(o, std::string(failing) + in_brackets(name) + ": " + failure_reason());
    if (!o.files.kept_open) close_output(o.files.open[i]);
    return table_done;
}

// Creates the folders above `folder` and it, from the top down.
bool make_folders(const std::filesystem::path& folder, opening& o, std::string& reason) {
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(folder, error)) return true;
    // A root is its own parent; without that test the recursion would not end. For out/a/b with
    // only out there, out/a is made first, then out/a/b.
    if (folder.has_parent_path() && folder.parent_path() != folder && !make_folders(folder.parent_path(), o, reason)) {
        return false;
    }
    if (std::filesystem::create_directory(folder, error)) {
        o.folders_made.push_back(folder);
        return true;
    }
    // No error and nothing created means the folder was already there, perhaps made meanwhile. It
    // is not noted, so undo leaves it.
    if (!error) return true;
    reason = error.message();
    return false;
}

// Writes out what is gathered for series `i`. The text is dropped even when the write fails, so
// memory stays bounded while the run goes on to its end.
bool write_pending(each_files& files, std::uint32_t i) {
    std::string& pending = files.pending[i];
    if (pending.empty()) return true;
    bool written = false;
    if (files.kept_open) {
        written = write_output(files.open[i], pending);
    } else {
        output_file file;
        written = open_for_appending(files.paths[i], file) == output_state::open;
        if (written) {
            written = write_output(file, pending);
            // close_output stands first so that the file is closed after a failed write too; a
            // failed close counts as a failed write.
            written = close_output(file) && written;
        }
    }
    // UINT32_MAX means that none has failed. The reason is taken at once, before another call can
    // replace it, and later failures do not overwrite the first.
    if (!written && files.failed == UINT32_MAX) {
        files.failed = i;
        files.failure = failure_reason();
    }
    pending.clear();
    return written;
}

}  // namespace

// Judges a value put in for a placeholder, not the pattern: a slash in the pattern still makes
// folders, one in a value is refused.
bool fits_a_file_name(std::string_view value) {
    if (value.empty() || value == "." || value == ".." || is_device_name(value)) return false;
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Without the cast, bytes of UTF-8 characters would be negative where char is signed, and
        // be taken for control characters.
        return static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    });
}

int name_each_files(const message_sink& messages, std::string_view pattern, const series_list& series,
                    std::vector<std::string>& names) {
    names.assign(series.series.size(), std::string());
    for (std::size_t i = 0; i < series.series.size(); ++i) {
        const std::string number = std::to_string(series.series[i].number);
        const std::string full_name = series_name(series, i);
        std::string& name = names[i];
        for (std::size_t at = 0; at < pattern.size();) {
            std::string_view value;
            std::size_t length = 0;
            if (pattern.substr(at).starts_with("{type}")) value = series_type(series, i), length = 6;
            else if (pattern.substr(at).starts_with("{no}")) value = number, length = 4;
            else if (pattern.substr(at).starts_with("{name}")) value = full_name, length = 6;
            if (length == 0) {
                name += pattern[at++];
                continue;
            }
            if (!fits_a_file_name(value)) {
                return usage_error(
                    messages, "series " + in_quotes(full_name) + ": " + in_quotes(value) +
                                  " cannot be part of a file name (it holds / \\ : * ? \" < > |, a control character, "
                                  "is . or .., or is a device name such as NUL, CON, AUX, COM1 or LPT1)");
            }
            name += value;
            at += length;
        }
    }
    return table_done;
}

int open_each_files(const run_state& state, std::FILE* source, each_files& files) {
    const std::size_t open_limit = allow_many_open_files();
    const std::size_t count = files.names.size();
    files.messages = state.messages;
    files.paths.clear();
    for (const std::string& name : files.names) files.paths.push_back(path_from_argument(name));
    files.open.assign(count, output_file{});
    files.kept_open = count <= std::min(most_open_files, open_limit / 2);
    files.pending.assign(count, std::string());
    files.flush_at = std::clamp<std::size_t>(buffer_budget / std::max<std::size_t>(count, 1), 512, 64 * 1024);
    opening o{files, source, std::vector<bool>(count, false), {}};

    std::vector<named_output> outputs;
    for (const std::string& name : files.names) outputs.push_back(named_output{"--each", name});
    if (const int status = check_outputs(state, source, outputs); status != table_done) return status;
    // The files that exist, untouched, so that none is created or emptied
    // when one of them is the transient file or two are one file.
    std::vector<bool> missing(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const output_state state = open_existing_output(files.paths[i], source, files.open[i]);
        if (state == output_state::missing) {
            missing[i] = true;
            continue;
        }
        if (const int status = check_open_file(o, i, state, "cannot open "); status != table_done) return status;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!missing[i]) continue;
        std::string reason;
        if (!make_folders(files.paths[i].parent_path(), o, reason)) {
            return fail(o, "cannot create the folder for " + in_brackets(files.names[i]) + ": " + reason);
        }
    }
    // A name may lead elsewhere once its folders exist ("new/../s.txt", a
    // link to a folder this run made): the guard looks again before any
    // file is created.
    if (!o.folders_made.empty()) {
        if (const int status = check_outputs(state, source, outputs); status != table_done) {
            undo(o);
            return status;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!missing[i]) continue;
        const output_state state = open_output(files.paths[i], source, files.open[i]);
        o.created[i] = files.open[i].created;
        if (const int status = check_open_file(o, i, state, "cannot create "); status != table_done) return status;
    }
    for (std::size_t i = 0; i < count; ++i) {
        output_file& file = files.open[i];
        if (!files.kept_open && open_existing_output(files.paths[i], source, file) != output_state::open) {
            return fail(o, "cannot open " + in_brackets(files.names[i]) + ": " + failure_reason());
        }
        if (!empty_output(file)) return fail(o, "cannot empty " + in_brackets(files.names[i]) + ": " + failure_reason());
        if (!files.kept_open) close_output(file);
    }
    return table_done;
}

bool take_each_record(void* context, const scan_record& record) {
    each_files& files = *static_cast<each_files*>(context);
    char text[csv_record_max_chars + 1];
    const std::size_t size = format_csv_record(record, text);
    // Six decimals that show a value other than zero as zero: counted, as
    // the tables count them.
    const std::string_view line(text, size - 1);
    if (record.has_value && (line.ends_with(",0.000000") || line.ends_with(",-0.000000")) && *record_value(record) != 0 &&
        files.written.hidden++ == 0) {
        files.written.first_hidden_series = record.series;
    }
    // korlix writes a text file: its line end is the platform's.
    std::string& pending = files.pending[record.series];
    pending.append(text, size - 1);
    pending += text_line_end;
    return pending.size() < files.flush_at || write_pending(files, record.series);
}

bool finish_each_files(each_files& files) {
    for (std::uint32_t i = 0; i < files.names.size(); ++i) {
        write_pending(files, i);
        if (files.kept_open && !close_output(files.open[i]) && files.failed == UINT32_MAX) {
            files.failed = i;
            files.failure = failure_reason();
        }
    }
    if (files.failed == UINT32_MAX) return true;
    say(files.messages, "writing " + in_brackets(files.names[files.failed]) + " failed: " + files.failure);
    return false;
}

}  // namespace korlix
