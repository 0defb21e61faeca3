#include "table/run_table.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "extract/extract_series.hpp"
#include "extract/scan_transient.hpp"
#include "extract/series_plan.hpp"
#include "platform/command_line.hpp"
#include "platform/console.hpp"
#include "platform/open_files.hpp"
#include "table/options.hpp"
#include "table/progress.hpp"
#include "table/series_list.hpp"
#include "table/table_output.hpp"
#include "table/usage.hpp"

namespace korlix {

namespace {

constexpr std::size_t table_buffer_size = 256 * 1024;
// What --each gathers for all files together before writing.
constexpr std::size_t each_buffer_budget = 64 * 1024 * 1024;

void say(std::string_view text) { write_text(stderr, "korlix-table: " + std::string(text) + "\n"); }

int usage_error(std::string_view text) {
    say(text);
    write_text(stderr, short_usage());
    return table_usage;
}

int file_error(std::FILE* source, std::string_view text) {
    if (source != nullptr) std::fclose(source);
    say(text);
    return table_file_failed;
}

std::string in_brackets(std::string_view path) {
    std::string out(1, '<');
    out += path;
    out += '>';
    return out;
}

bool read_whole_file(const std::string& path, std::string& text) {
    std::ifstream file(path_from_argument(path), std::ios::binary);
    if (!file) return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// A value put into an --each file name must name no folder and no stream.
bool fits_a_file_name(std::string_view value) {
    if (value.empty() || value == "." || value == "..") return false;
    return std::none_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    });
}

bool each_file_name(std::string_view pattern, const table_series& series, std::string& name, std::string& error) {
    name.clear();
    const std::string number = std::to_string(series.number);
    const std::string full_name = series_name(series);
    for (std::size_t at = 0; at < pattern.size();) {
        std::string_view value;
        std::size_t length = 0;
        if (pattern.substr(at).starts_with("{type}")) value = series.type, length = 6;
        else if (pattern.substr(at).starts_with("{no}")) value = number, length = 4;
        else if (pattern.substr(at).starts_with("{name}")) value = full_name, length = 6;
        if (length == 0) {
            name += pattern[at++];
            continue;
        }
        if (!fits_a_file_name(value)) {
            error = "series \"" + full_name + "\": \"" + std::string(value) +
                    "\" cannot be part of a file name (it holds / \\ : * ? \" < > |, a control character, or is . or ..)";
            return false;
        }
        name += value;
        at += length;
    }
    return true;
}

struct reading {
    std::FILE* file;
    progress_line progress;
};

std::size_t read_source(void* context, char* into, std::size_t most) {
    auto& source = *static_cast<reading*>(context);
    const std::size_t got = read_transient(source.file, into, most);
    count_progress(source.progress, got);
    return got;
}

// Opens every --each file: first those that exist, untouched, so that none
// is created when one of them is the transient file; then the missing ones;
// only then are they emptied.
int open_each_files(std::FILE* source, const std::vector<std::filesystem::path>& paths,
                    const std::vector<std::string>& names, std::vector<output_file>& files) {
    allow_many_open_files();
    files.assign(paths.size(), output_file{});
    std::vector<bool> missing(paths.size(), false);
    auto discard_all = [&] {
        for (std::size_t i = 0; i < files.size(); ++i) discard_output(files[i], paths[i]);
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const output_state state = open_existing_output(paths[i], source, files[i]);
        if (state == output_state::missing) {
            missing[i] = true;
        } else if (state != output_state::open) {
            files[i] = output_file{};
            discard_all();
            return file_error(source, state == output_state::is_source
                                          ? in_brackets(names[i]) + " is the transient file itself; no file was written"
                                          : "cannot open " + in_brackets(names[i]) + " for writing");
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!missing[i]) continue;
        const output_state state = open_output(paths[i], source, files[i]);
        if (state != output_state::open) {
            files[i] = output_file{};
            discard_all();
            return file_error(source, state == output_state::is_source
                                          ? in_brackets(names[i]) + " is the transient file itself; no file was written"
                                          : "cannot create " + in_brackets(names[i]));
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!empty_output(files[i])) {
            discard_all();
            return file_error(source, "cannot empty " + in_brackets(names[i]));
        }
    }
    return table_done;
}

// The table's file, or standard output; never the transient file.
int open_table(std::FILE* source, const std::string& target, std::FILE*& out) {
    if (target.empty() || target == "-") {
        if (same_open_file(stdout, source)) return file_error(source, "standard output is the transient file itself");
        out = stdout;
        std::setvbuf(out, nullptr, _IOFBF, table_buffer_size);
        return table_done;
    }
    const std::filesystem::path path = path_from_argument(target);
    output_file file;
    output_state state = open_existing_output(path, source, file);
    if (state == output_state::missing) state = open_output(path, source, file);
    if (state == output_state::is_source) {
        return file_error(source, in_brackets(target) + " is the transient file itself; nothing was written");
    }
    if (state != output_state::open) return file_error(source, "cannot create or open " + in_brackets(target) + " for writing");
    if (!empty_output(file)) {
        discard_output(file, path);
        return file_error(source, "cannot empty " + in_brackets(target));
    }
    out = output_stream(file, true, table_buffer_size);
    if (out == nullptr) return file_error(source, "cannot write " + in_brackets(target));
    return table_done;
}

}  // namespace

int run_table(std::span<const std::string> arguments) {
    table_options options;
    std::string error;
    if (!parse_options(arguments, options, error)) return usage_error(error);
    if (options.help) {
        write_text(stdout, full_usage());
        return table_done;
    }
    if (options.version) {
        write_text(stdout, version_text());
        return table_done;
    }

    std::vector<table_series> series;
    for (const series_source& given : options.series) {
        if (!given.is_file) {
            if (!add_series(given.text, series, error)) return usage_error(error);
            continue;
        }
        std::string text;
        if (!read_whole_file(given.text, text)) return usage_error("cannot read the series file " + in_brackets(given.text));
        if (!add_series_file(text, series, error)) return usage_error(in_brackets(given.text) + " " + error);
    }
    if (series.empty()) return usage_error("the series files hold no series");
    if (!names_are_unique(series, error)) return usage_error(error);

    std::vector<std::string> each_names;
    if (!options.each.empty()) {
        each_names.resize(series.size());
        for (std::size_t i = 0; i < series.size(); ++i) {
            if (!each_file_name(options.each, series[i], each_names[i], error)) return usage_error(error);
        }
    }

    std::FILE* source = open_source(path_from_argument(options.source));
    if (source == nullptr) {
        return file_error(nullptr, "cannot open the transient file " + in_brackets(options.source) +
                                       " (missing, a folder, a device, or not readable)");
    }

    // The series as the scan sees them: their types as the file's bytes. A
    // type the code page cannot hold has no records.
    std::vector<std::string> type_bytes(series.size());
    std::vector<wanted_series> wanted;
    std::vector<std::uint32_t> table_index;
    for (std::uint32_t i = 0; i < series.size(); ++i) {
        if (!data_type_bytes(series[i].type, type_bytes[i])) continue;
        wanted.push_back(wanted_series{type_bytes[i], series[i].number});
        table_index.push_back(i);
    }

    wide_table wide;
    long_list list;
    series_files each;
    record_sink sink{};
    std::FILE* out = nullptr;
    if (!options.each.empty()) {
        std::vector<std::filesystem::path> paths;
        std::unordered_map<std::filesystem::path::string_type, std::size_t> first_with;
        for (std::size_t i = 0; i < series.size(); ++i) {
            paths.push_back(path_from_argument(each_names[i]));
            const auto [seen, added] = first_with.emplace(comparable_path(paths.back()), i);
            if (!added) {
                return file_error(source, "series \"" + series_name(series[seen->second]) + "\" and \"" +
                                              series_name(series[i]) + "\" would both be written to " +
                                              in_brackets(each_names[i]) + "; no file was written");
            }
        }
        if (const int status = open_each_files(source, paths, each_names, each.files); status != table_done) return status;
        each.pending.resize(series.size());
        each.table_index = table_index;
        each.flush_at = std::clamp<std::size_t>(each_buffer_budget / series.size(), 512, 64 * 1024);
        sink = record_sink{take_each_record, &each};
    } else {
        if (const int status = open_table(source, options.target, out); status != table_done) return status;
        if (options.format == table_format::wide) {
            wide.out = out;
            wide.series = &series;
            wide.table_index = table_index;
            start_wide_table(wide, options.header);
            sink = record_sink{take_wide_record, &wide};
        } else {
            list.out = out;
            list.series = &series;
            list.table_index = table_index;
            if (options.header) write_long_header(list);
            sink = record_sink{take_long_record, &list};
        }
    }

    reading input{source, {}};
    start_progress(input.progress, source);
    many_series_plan plan = plan_series(wanted);
    scan_transient(byte_source{read_source, &input}, plan.plan(), plan.scratch(), sink, best_simd_level());
    end_progress(input.progress);
    if (out != nullptr && options.format == table_format::wide) finish_wide_table(wide);

    const bool read_failed = std::ferror(source) != 0;
    std::fclose(source);
    bool write_failed = false;
    std::string written_to = options.target.empty() ? "-" : options.target;
    if (!options.each.empty()) {
        write_failed = !finish_series_files(each);
        if (write_failed) written_to = each_names[each.failed];
    } else {
        write_failed = out == stdout ? std::fflush(stdout) != 0 || std::ferror(stdout) != 0 : !finish_output(out);
        if (written_to == "-") written_to = "standard output";
    }
    if (read_failed) say("reading " + in_brackets(options.source) + " failed; the records found before were written");
    if (write_failed) say("writing " + in_brackets(written_to) + " failed");
    return read_failed || write_failed ? table_file_failed : table_done;
}

}  // namespace korlix
