#include "frontend/run.hpp"

#include <cstdio>

#include "extract/extract_series.hpp"
#include "extract/number_rules.hpp"
#include "frontend/console.hpp"
#include "frontend/files.hpp"
#include "frontend/messages.hpp"
#include "frontend/usage.hpp"

namespace korlix {

int run(std::span<const std::string> arguments) {
    if (arguments.size() != 4) {
        print_usage();
        return exit_usage;
    }
    const std::string& source = arguments[0];
    const std::string& type = arguments[1];
    const std::string& no = arguments[2];
    const std::string& target = arguments[3];
    const std::filesystem::path source_path = path_from_argument(source);
    const std::filesystem::path target_path = path_from_argument(target);

    std::FILE* transient = open_transient(source_path);
    if (transient == nullptr) {
        write_message(source_open_failed, source);
        print_usage();
        return exit_file_failed;
    }

    const std::int32_t wanted = read_whole_number(no).value_or(0);

    // Opening the source as the target would empty it before it is read.
    if (is_same_file(source_path, target_path)) {
        std::fclose(transient);
        write_message(target_is_source, target);
        print_usage();
        return exit_file_failed;
    }
    std::FILE* csv = open_csv(target_path);
    if (csv == nullptr) {
        std::fclose(transient);
        write_message(target_open_failed, target);
        print_usage();
        return exit_file_failed;
    }

    extract_series(transient, csv, type, wanted);

    const bool read_failed = std::ferror(transient) != 0;
    std::fclose(transient);
    bool write_failed = std::ferror(csv) != 0;
    write_failed = std::fclose(csv) != 0 || write_failed;

    if (read_failed) write_message(source_read_failed, source);
    if (write_failed) write_message(target_write_failed, target);
    return read_failed || write_failed ? exit_file_failed : exit_done;
}

}  // namespace korlix
