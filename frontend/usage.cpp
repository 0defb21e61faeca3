/*
 * Writes the usage text in pieces, so that support_address can stand among the literals, and then
 * blocks its caller on standard input.
 */
#include "frontend/usage.hpp"

#include <cstdio>

#include "platform/console.hpp"

namespace korlix {

void print_usage() {
    const char* const pieces[] = {
        "\nUse:",
        "\n   korlix source type no target",
        "\nWith:",
        "\n   source   - transient input file (MERVAN)",
        "\n   type     - data type like POTE",
        "\n   no       - node or element number",
        "\n   target   - target file, format csv",
        "\n",
        "\nTrouble?",
        "\n   mailto:",
        support_address,
        "\n   subject:korlix",
        "\n",
        "\nPress any key to continue",
    };
    for (const char* piece : pieces) write_text(stdout, piece);
    // Without this the prompt could stay in the buffer while getchar waits.
    std::fflush(stdout);
    std::getchar();
}

}  // namespace korlix
