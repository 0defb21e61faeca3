/*
 * Sends a run's messages either to standard error, with the program's name before them, or into
 * the sink's vector, and pairs each failure with a status the caller can return at once.
 */
#include "table/run/messages.hpp"

#include "platform/console.hpp"
#include "platform/open_files.hpp"
#include "table/run/usage.hpp"

namespace korlix {

void say(const message_sink& to, std::string_view text) {
    if (to.captured != nullptr) {
        to.captured->emplace_back(text);
        return;
    }
    write_text(stderr, "korlix-table: " + std::string(text) + "\n");
}

void write_text_line(const message_sink& to, std::string_view text) {
    if (to.captured == nullptr) write_text(stderr, std::string(text) + "\n");
}

// Statuses 3 and 5 tell a library caller more than the command line does: both leave the program
// as 1, while 0, 1 and 2 pass through unchanged.
int exit_status(int status) { return status == table_stopped || status == table_no_data ? table_file_failed : status; }

int usage_error(const message_sink& to, std::string_view text) {
    say(to, text);
    if (to.captured == nullptr) write_text(stderr, short_usage());
    return table_usage;
}

int file_error(const message_sink& to, std::string_view text) {
    say(to, text);
    return table_file_failed;
}

int refused_write(const message_sink& to, std::string_view text) {
    forget_failure();
    return file_error(to, text);
}

namespace {

std::string between(char open, std::string_view text, char close) {
    std::string out(1, open);
    out += text;
    out += close;
    return out;
}

}  // namespace

std::string in_brackets(std::string_view path) { return between('<', path, '>'); }

std::string in_quotes(std::string_view text) { return between('"', text, '"'); }

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
    // Only exactly 1 takes the singular, so a count of 0 reads "0 records".
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace korlix
