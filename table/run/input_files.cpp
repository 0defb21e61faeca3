/*
 * Keeps the run's other inputs open in one list for the whole process and checks outputs against
 * it. note_input has to come before the output is emptied, or the check finds nothing to compare.
 */
#include "table/run/input_files.hpp"

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/open_files.hpp"
#include "table/run/messages.hpp"

namespace korlix {

namespace {

struct input_file {
    std::string what;
    std::string argument;
    owned_file file;
};

std::vector<input_file>& inputs() {
    static std::vector<input_file> files;
    return files;
}

}  // namespace

void note_input(std::string_view what, std::string_view argument) {
    if (argument == "-") return;
    std::FILE* file = open_source(path_from_argument(argument));
    if (file == nullptr) return;  // gone since it was read: nothing to overwrite
    inputs().push_back(input_file{std::string(what), std::string(argument), owned_file(file)});
}

void forget_inputs() { inputs().clear(); }

std::string input_behind(const output_file& file, std::string_view name) {
    for (const input_file& input : inputs()) {
        if (!output_is_file(file, input.file.get())) continue;
        return in_brackets(name) + " is the " + input.what + " " +
               (name == input.argument ? std::string("itself") : in_brackets(input.argument) + " (another name of it)");
    }
    return {};
}

}  // namespace korlix
