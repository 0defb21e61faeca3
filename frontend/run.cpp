#include "frontend/run.hpp"

#include <cstdio>
#include <span>
#include <string>

#include "extract/extract_series.hpp"
#include "extract/number_rules.hpp"
#include "frontend/messages.hpp"
#include "frontend/usage.hpp"
#include "platform/command_line.hpp"
#include "platform/console.hpp"
#include "platform/open_files.hpp"
#include "platform/program_entry.hpp"

namespace korlix {

namespace {

// Records reach the CSV file in batches of this size.
constexpr std::size_t csv_buffer_size = 64 * 1024;

// Where standard output is the transient file itself (a shell's
// `>> run.trn`), korlix's texts would be written into the file it reads:
// then it says nothing, and only its exit status tells.
struct console_texts {
    bool silent = false;
};

void write_message(console_texts console, std::string_view message, std::string_view path) {
    if (console.silent) return;
    std::string text(message);
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
    write_text(stdout, text);
}

int refuse(console_texts console, std::FILE* transient, std::string_view message, std::string_view path) {
    if (transient != nullptr) std::fclose(transient);
    write_message(console, message, path);
    if (!console.silent) print_usage();
    return exit_file_failed;
}

// A data type that no transient file can hold matches no line: the file is
// read to its end all the same, so that a read failure still shows.
void read_to_end(std::FILE* transient) {
    static char block[64 * 1024];
    while (std::fread(block, 1, sizeof block, transient) > 0) {
    }
}

}  // namespace

int program_main(std::span<const std::string> arguments) {
    if (arguments.size() != 4) {
        print_usage();
        return exit_usage;
    }
    const std::string& source = arguments[0];
    const std::string& type = arguments[1];
    const std::string& no = arguments[2];
    const std::string& target = arguments[3];

    std::FILE* transient = open_source(path_from_argument(source));
    if (transient == nullptr) return refuse(console_texts{}, nullptr, source_open_failed, source);
    const console_texts console{same_open_file(transient, stdout)};

    const std::int32_t wanted = read_whole_number(no).value_or(0);
    std::string type_bytes;
    const bool type_exists = data_type_bytes(type, type_bytes);

    // The target is emptied only once it is known, on the open files, not to
    // be the transient file.
    const std::filesystem::path target_path = path_from_argument(target);
    output_file output;
    const output_state state = open_output(target_path, transient, output);
    if (state == output_state::is_source) return refuse(console, transient, target_is_source, target);
    if (state != output_state::open) return refuse(console, transient, target_open_failed, target);
    if (!empty_output(output)) {
        discard_output(output, target_path);
        return refuse(console, transient, target_open_failed, target);
    }
    std::FILE* csv = output_stream(output, true, csv_buffer_size);
    if (csv == nullptr) return refuse(console, transient, target_open_failed, target);

    if (type_exists) {
        extract_series(transient, csv, type_bytes, wanted);
    } else {
        read_to_end(transient);
    }

    const bool read_failed = std::ferror(transient) != 0;
    std::fclose(transient);
    const bool write_failed = !finish_output(csv);

    if (read_failed) write_message(console, source_read_failed, source);
    if (write_failed) write_message(console, target_write_failed, target);
    return read_failed || write_failed ? exit_file_failed : exit_done;
}

}  // namespace korlix
