// What every command-line test begins with: the programs run as a user runs
// them, a scratch folder of its own, the files read and written, and the
// bundled example.
#pragma once

#include <filesystem>
#include <string>

#include "support/run_program.hpp"

namespace korlix {

namespace fs = std::filesystem;
using testing::program_run;
using testing::read_file;
using testing::run_korlix;
using testing::run_korlix_table;
using testing::scratch_folder;
using testing::text_lines;
using testing::utf8;
using testing::write_file;

#ifdef KORLIX_EXAMPLES
// The bundled example, examples/example.trn.
inline const std::string example = std::string(KORLIX_EXAMPLES) + "/example.trn";
#endif

}  // namespace korlix
