#include "table/run/messages.hpp"

#include "platform/console.hpp"
#include "platform/open_files.hpp"
#include "table/run/usage.hpp"

namespace korlix {

namespace {

message_capture*& capture_of_this_thread() {
    thread_local message_capture* capture = nullptr;
    return capture;
}

}  // namespace

message_capture::message_capture() : outer(capture_of_this_thread()) { capture_of_this_thread() = this; }

message_capture::~message_capture() { capture_of_this_thread() = outer; }

void say(std::string_view text) {
    if (message_capture* const capture = capture_of_this_thread()) {
        capture->lines.emplace_back(text);
        return;
    }
    write_text_line("korlix-table: " + std::string(text));
}

void write_text_line(std::string_view text) {
    if (capture_of_this_thread() != nullptr) return;
    write_text(stderr, std::string(text) + "\n");
}

int exit_status(int status) { return status == table_stopped || status == table_no_data ? table_file_failed : status; }

int usage_error(std::string_view text) {
    say(text);
    if (capture_of_this_thread() == nullptr) write_text(stderr, short_usage());
    return table_usage;
}

int file_error(std::string_view text) {
    say(text);
    return table_file_failed;
}

int refused_write(std::string_view text) {
    forget_failure();
    return file_error(text);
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
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace korlix
