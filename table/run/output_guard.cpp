/*
 * Opens or resolves the outputs of a run before they are written and refuses the run if two of
 * them, or an output and something it reads, turn out to be one file. check_outputs goes over the
 * outputs twice with one seen_outputs between the passes: first those on standard output, then the
 * named files. Each check holds its output to the source, to the run's inputs and to the outputs
 * entered before it, then enters it for those that follow. The first refusal ends the check with
 * its exit status.
 */
#include "table/run/output_guard.hpp"

#include <filesystem>
#include <map>
#include <string>

#include "platform/open_files.hpp"
#include "table/run/input_files.hpp"
#include "table/run/messages.hpp"

namespace korlix {

namespace {

bool is_standard_output(std::string_view name) { return name.empty() || name == "-"; }

std::string shown(const named_output& output) {
    return is_standard_output(output.name) ? std::string("standard output") : in_brackets(output.name);
}

// The end of a refusal: --each writes many files, the others one.
std::string nothing_written(const named_output& output) {
    return output.option == "--each" ? "; no file was written" : "; nothing was written";
}

// Two outputs that are one file.
int one_file(const message_sink& messages, const named_output& first, const named_output& second) {
    // The same option twice means several files from one pattern: equal names are two series that
    // expand alike, different names are two paths that meet in one file.
    if (first.option == second.option) {
        return refused_write(
            messages,
            first.name == second.name
                ? "two series would both be written to " + shown(second) + nothing_written(second)
                : shown(first) + " and " + shown(second) + " are one file (a link?)" + nothing_written(second));
    }
    return refused_write(messages, std::string(first.option) + " and " + std::string(second.option) +
                                       " name one file, " + shown(second) + nothing_written(second));
}

// The outputs seen so far: files not yet there by where their links lead,
// open ones by their identity.
struct seen_outputs {
    std::map<std::filesystem::path::string_type, const named_output*> missing;
    std::map<file_identity, const named_output*> open;
    const named_output* standard_output = nullptr;
};

int check_standard_output(const run_state& run, std::FILE* source, const named_output& output, seen_outputs& seen) {
    // A second output on standard output is refused here whatever the stream leads to, before its
    // identity is asked for.
    if (seen.standard_output != nullptr) return one_file(run.messages, *seen.standard_output, output);
    // Entered before the early returns below, so that a second one is refused even when the run
    // was started without the stream.
    seen.standard_output = &output;
    if (run.started_without.output) return table_done;  // said when it is opened
    if (source != nullptr && same_open_file(stdout, source)) {
        return refused_write(run.messages, "standard output is the transient file itself; nothing was written");
    }
    if (const std::string input = input_behind_stream(run, stdout, "standard output"); !input.empty()) {
        return refused_write(run.messages, input + "; nothing was written");
    }
    file_identity identity;
    // Without an identity nothing goes into `open`; check_file still compares its open file with
    // stdout directly.
    if (!stream_identity(stdout, identity)) return table_done;
    const auto [other, added] = seen.open.emplace(identity, &output);
    return added ? table_done : one_file(run.messages, *other->second, output);
}

int check_file(const run_state& run, std::FILE* source, const named_output& output, seen_outputs& seen) {
    const std::filesystem::path path = path_from_argument(output.name);
    output_file file;
    const output_state state = open_existing_output(path, source, file);
    if (state == output_state::is_source) {
        return refused_write(run.messages, shown(output) + " is the transient file itself" + nothing_written(output));
    }
    if (state == output_state::missing) {
        // A missing file has no identity yet, so the place its links lead to is the key, and two
        // spellings of one place collide.
        const auto [other, added] = seen.missing.emplace(path_behind_links(path), &output);
        return added ? table_done : one_file(run.messages, *other->second, output);
    }
    if (state != output_state::open) return table_done;  // said when it is opened
    // This test, the comparison with standard output and the identity all need the open file.
    // Their results are gathered first, the file is closed once, and only then are they judged.
    const std::string input = input_behind(run, file, output.name);
    // Standard output on its handle too: on Windows its identity may not
    // tell (see same_file_id).
    const bool is_standard_output = seen.standard_output != nullptr && !run.started_without.output &&
                                    (output_is_file(file, stdout) || output_is_terminal(file, stdout));
    file_identity identity;
    const bool shared = output_identity(file, identity);
    close_output(file);
    if (!input.empty()) return refused_write(run.messages, input + nothing_written(output));
    if (is_standard_output) return one_file(run.messages, *seen.standard_output, output);
    // An output without an identity is not entered, so later outputs are not held to it.
    if (!shared) return table_done;
    const auto [other, added] = seen.open.emplace(identity, &output);
    // emplace keeps the earlier entry, so `other` is the output seen first and the message names
    // the two in order.
    return added ? table_done : one_file(run.messages, *other->second, output);
}

}  // namespace

int check_outputs(const run_state& run, std::FILE* source, std::span<const named_output> outputs) {
    // Holds pointers into `outputs`, which therefore has to stay in place until the check is over.
    seen_outputs seen;
    // Standard output first, so that each file is held to it.
    for (const named_output& output : outputs) {
        if (!is_standard_output(output.name)) continue;
        if (const int status = check_standard_output(run, source, output, seen); status != table_done) return status;
    }
    for (const named_output& output : outputs) {
        if (is_standard_output(output.name)) continue;
        if (const int status = check_file(run, source, output, seen); status != table_done) return status;
    }
    return table_done;
}

}  // namespace korlix
