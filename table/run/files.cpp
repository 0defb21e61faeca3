/*
 * Opens the transient file and the table's target, feeds the scan its bytes, and reports how
 * reading and writing ended. The source is opened first, because open_table_output compares the
 * target with it. After the scan, transient_was_read judges the input and close_table_output finds
 * late write errors. The two file structs close what is still open when they go, except the
 * standard streams.
 */
#include "table/run/files.hpp"

#include <cerrno>
#include <cstring>

#include "extract/extract_series.hpp"
#include "platform/open_files.hpp"
#include "table/run/messages.hpp"
#include "table/run/progress.hpp"

namespace korlix {

namespace {

// A wide table calls fwrite once per row, so this buffer gathers its rows into larger writes.
constexpr std::size_t table_buffer_size = 256 * 1024;

std::string output_name(const std::string& target) {
    return target.empty() || target == "-" ? "standard output" : in_brackets(target);
}

std::size_t read_source(void* context, char* into, std::size_t most) {
    auto& source = *static_cast<source_reading*>(context);
    // Once progress is stopped, the reader gets 0 bytes and the file is not touched.
    if (source.progress.stopped) return 0;
    const std::size_t got = read_transient(source.file, into, most);
    // The reason is taken right after the read, before another call can change errno, and only the
    // first one is kept.
    if (source.failure.empty() && std::ferror(source.file) != 0) source.failure = std::strerror(errno);
    count_progress(source.progress, got);
    return got;
}

}  // namespace

int open_transient(const run_state& run, const std::string& argument, transient_file& transient) {
    std::FILE*& source = transient.file;
    if (argument == "-") {
        // Standard input that was closed at the start is not opened at all, and the message then
        // gives that reason instead of the system's.
        source = run.started_without.input ? nullptr : open_standard_input();
        if (source == nullptr) {
            return file_error(run.messages, "cannot read the transient file from standard input: " +
                                                (run.started_without.input ? std::string("standard input is closed")
                                                                           : failure_reason()));
        }
        return table_done;
    }
    source = open_source(path_from_argument(argument));
    if (source == nullptr) {
        return file_error(run.messages,
                          "cannot open the transient file " + in_brackets(argument) + ": " + failure_reason());
    }
    return table_done;
}

namespace {

// A last line without its line end: a simulation still writing the file,
// or a run cut off. It is read as it stands, and said, with its text; a
// file whose last lines end in CR alone is said to have such line ends.
void report_unended_last_line(const message_sink& messages, std::FILE* source, const std::string& name) {
    std::uint64_t size = 0;
    // Only a regular file that is not empty can be looked at from its end. The seek moves the
    // file's position, so this must run after the scan has finished reading.
    if (!regular_file_size(source, size) || size == 0) return;
    char tail[512];
    // At most the last 512 bytes are read: a file of 2000 bytes is read from 1488, a shorter one
    // from its start.
    const std::uint64_t from = size > sizeof tail ? size - sizeof tail : 0;
    if (!seek_to(source, from)) return;
    const std::size_t got = std::fread(tail, 1, static_cast<std::size_t>(size - from), source);
    std::clearerr(source);
    if (got == 0 || tail[got - 1] == '\n') return;
    const std::string_view text(tail, got);
    const std::size_t end = text.rfind('\n');
    // Without an LF in the tail, a CR points to line ends of CR alone; the message about an
    // unended line would mislead there.
    if (end == std::string_view::npos && text.find('\r') != std::string_view::npos) {
        say(messages, name +
                          " has line ends of a CR alone, which korlix reads as no line end: its lines are read as one "
                          "(convert them to LF or CR LF)");
        return;
    }
    std::string line(end == std::string_view::npos ? text : text.substr(end + 1));
    // The tail began inside the line, so the dots show that its beginning is left out.
    if (end == std::string_view::npos && from != 0) line = "..." + line;
    // 57 bytes and three dots keep the quoted text within 60. Control characters, tabs among them,
    // become blanks below so that the message stays on one line.
    if (line.size() > 60) line = line.substr(0, 57) + "...";
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
    }
    say(messages, "the last line of " + name + ", " + in_quotes(line) +
                      ", has no line end: the file may still be written (it was read as it stands)");
}

}  // namespace

bool transient_was_read(const message_sink& messages, std::FILE* source, const std::string& argument,
                        std::string_view failure, bool changed_meanwhile) {
    const std::string name = argument == "-" ? std::string("standard input") : in_brackets(argument);
    // A read error comes first, since it makes the other findings moot. A last line without its
    // end is only reported and still counts as read.
    if (std::ferror(source) != 0) {
        say(messages,
            "reading " + name + " failed (" + std::string(failure) + "); the records found before were written");
        return false;
    }
    if (changed_meanwhile) {
        say(messages, name +
                          " was cut short or written anew while it was read (the simulation's next run?): its first "
                          "part's records were written, its second part's dropped; read it again once it is written");
        return false;
    }
    if (argument != "-") report_unended_last_line(messages, source, name);
    return true;
}

transient_file::~transient_file() {
    if (file != nullptr && file != stdin) std::fclose(file);
}

table_file::~table_file() {
    // Covers returns that never reach close_table_output, which clears `out`; a failure to close
    // is not reported here.
    if (out != nullptr && out != stdout) std::fclose(out);
}

int open_table_output(const run_state& run, std::FILE* source, const std::string& target, table_file& table) {
    table.target = target;
    table.messages = run.messages;
    std::FILE*& out = table.out;
    if (target.empty() || target == "-") {
        if (run.started_without.output)
            return file_error(run.messages, "standard output is closed; name a file with -o");
        // Checked before anything is written, since a shell may have redirected output onto the
        // file being read.
        if (same_open_file(stdout, source)) {
            return refused_write(run.messages, "standard output is the transient file itself");
        }
        out = stdout;
        // setvbuf has to come before any output on the stream.
        std::setvbuf(out, nullptr, _IOFBF, table_buffer_size);
        return table_done;
    }
    const std::filesystem::path path = path_from_argument(target);
    output_file file;
    // An existing target is opened without being emptied yet; only when it is known not to be the
    // source does empty_output clear it.
    output_state state = open_existing_output(path, source, file);
    if (state == output_state::missing) state = open_output(path, source, file);
    if (state == output_state::is_source) {
        return refused_write(run.messages, in_brackets(target) + " is the transient file itself; nothing was written");
    }
    if (state != output_state::open) {
        return file_error(run.messages,
                          "cannot create or open " + in_brackets(target) + " for writing: " + failure_reason());
    }
    if (!empty_output(file)) {
        // Saved first, because discarding the file may replace the error that the message has to
        // name.
        const std::string reason = failure_reason();
        discard_output(file, path);
        return file_error(run.messages, "cannot empty " + in_brackets(target) + ": " + reason);
    }
    out = output_stream(file, true, table_buffer_size);
    if (out == nullptr) {
        return file_error(run.messages, "cannot write " + in_brackets(target) + ": " + failure_reason());
    }
    return table_done;
}

bool close_table_output(table_file& table) {
    std::FILE* const out = table.out;
    const std::string& target = table.target;
    // Cleared before finishing, so that the destructor does not close the stream a second time.
    table.out = nullptr;
    bool written = true;
    if (out == stdout) {
        // The flush brings out what is still buffered, and ferror also catches a write that failed
        // earlier. Standard output is left open.
        written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
        if (!written) say(table.messages, "writing standard output failed: " + std::string(std::strerror(errno)));
    } else if (!finish_output(out)) {
        say(table.messages, "writing " + output_name(target) + " failed: " + failure_reason());
        written = false;
    }
    return written;
}

// The returned source points to `reading`, which must stay in place until the scan is done.
// Clearing the failure keeps an earlier read's reason out of this one.
byte_source start_source_reading(source_reading& reading, std::FILE* source, progress_report report) {
    reading.file = source;
    reading.failure.clear();
    start_progress(reading.progress, source, report);
    return byte_source{read_source, &reading};
}

// Ends only the progress display; the file stays open for transient_was_read and is closed by its
// owner.
void end_source_reading(source_reading& reading) { end_progress(reading.progress); }


}  // namespace korlix
