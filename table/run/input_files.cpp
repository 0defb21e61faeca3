#include "table/run/input_files.hpp"

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/open_files.hpp"
#include "table/run/messages.hpp"

namespace korlix {

namespace {

std::FILE* stream_of(const input_file& input) { return input.argument == "-" ? stdin : input.file.get(); }

// "<name> is the observation file itself", "... <obs.csv> (another name of
// it)", "... (read from standard input)"; a stream is named as it is
// ("standard output is the observation file <obs.csv>").
std::string input_is(const input_file& input, std::string_view name, bool stream) {
    std::string text = std::string(name) + " is the " + input.what;
    if (input.argument == "-") return text + " (read from standard input)";
    if (stream) return text + " " + in_brackets(input.argument);
    return text + " " +
           (name == in_brackets(input.argument) ? std::string("itself")
                                                : in_brackets(input.argument) + " (another name of it)");
}

}  // namespace

void note_input(run_state& run, std::string_view what, std::string_view argument) {
    if (argument == "-") {
        run.inputs.push_back(input_file{std::string(what), "-", nullptr});
        return;
    }
    std::FILE* file = open_source(path_from_argument(argument));
    if (file == nullptr) return;  // gone since it was read: nothing to overwrite
    run.inputs.push_back(input_file{std::string(what), std::string(argument), owned_file(file)});
}

std::string input_behind(const run_state& run, const output_file& file, std::string_view name) {
    for (const input_file& input : run.inputs) {
        if (output_is_file(file, stream_of(input))) return input_is(input, in_brackets(name), false);
    }
    return {};
}

std::string input_behind_stream(const run_state& run, std::FILE* stream, std::string_view name) {
    for (const input_file& input : run.inputs) {
        if (same_open_file(stream, stream_of(input))) return input_is(input, name, true);
    }
    return {};
}

}  // namespace korlix
