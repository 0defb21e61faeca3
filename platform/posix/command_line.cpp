/*
 * Copies a data type argument byte for byte, which cannot be refused.
 */
#include "platform/command_line.hpp"

namespace korlix {

bool data_type_bytes(std::string_view argument, std::string& bytes) {
    bytes.assign(argument);
    return true;
}

}  // namespace korlix
