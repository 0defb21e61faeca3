/*
 * Turns the TYPE:* entries of a series list into numbered series by a summary pass over the file,
 * then puts the file back at its start for the scan proper. Input that cannot be read twice is
 * refused before anything is read from it.
 */
#include "table/scan/every_number.hpp"

#include "extract/series_plan.hpp"
#include "platform/code_page.hpp"
#include "platform/open_files.hpp"
#include "table/run/messages.hpp"
#include "table/scan/source_summary.hpp"

namespace korlix {

int resolve_every_number(const run_state& state, const std::string& argument, std::FILE* source, unsigned threads,
                         series_list& list) {
    if (list.every_number.empty()) return table_done;
    const std::string every = list.types[list.series[list.every_number.front()].type] + ":*";
    std::uint64_t size = 0;
    if (argument == "-" || !regular_file_size(source, size)) {
        return usage_error(state.messages,
                           every + " reads the transient file twice, first for its numbers: it takes a file, not " +
                               std::string(argument == "-" ? "standard input" : "a pipe"));
    }
    file_summary summary;
    bool stopped = false;
    if (!summarize_open_source(state, argument, source, summary, threads, &stopped)) {
        return stopped ? table_stopped : table_file_failed;
    }
    if (!seek_to(source, 0)) {
        return file_error(state.messages, "cannot read " + in_brackets(argument) + " again from its start");
    }
    // Drops end-of-file and error marks left on the stream, so that the next pass does not take
    // them for its own.
    std::clearerr(source);
    std::string error;
    const auto numbers_of = [&](const std::string& type) {
        std::string bytes;
        code_page_bytes(type, bytes);
        for (const type_summary& one : summary.types) {
            // The qualifier is needed: inside the lambda the plain name means the lambda itself.
            if (one.key == type_key(bytes)) return korlix::numbers_of(one.numbers);
        }
        say(state.messages, type + ":*: no block of type " + type);
        return std::vector<std::int32_t>();
    };
    if (!place_every_number(list, numbers_of, error)) return usage_error(state.messages, error);
    // A type without blocks only warns while other series remain; POTE:* alone, in a file without
    // POTE, ends here.
    if (list.series.empty()) {
        return usage_error(state.messages, "no series: the file holds no block of the types given with :*");
    }
    return table_done;
}

}  // namespace korlix
