#pragma once

namespace korlix {

inline constexpr const char* support_address = "support@korlix.example";

// Writes the usage text to standard output, then waits for one character on
// standard input (or its end).
void print_usage();

}  // namespace korlix
