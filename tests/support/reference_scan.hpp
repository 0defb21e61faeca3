// The transient-file rules written as plainly as they read, with the C
// library doing the reading and writing of numbers: the whole file in a
// string, cut into lines, tested one by one. Slow and obvious; the real scan
// is held to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korlix::testing {

std::string reference_scan(std::string_view transient, std::string_view type, std::int32_t wanted);

}  // namespace korlix::testing
