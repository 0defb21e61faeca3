/*
 * Checks and makes observation names, and writes the instruction that reads one observation's
 * simulated value back from the table. Names are compared through name_key, which folds ASCII
 * letters only, so the result does not depend on the locale.
 */
#include "table/observations/instruction_file.hpp"

#include <algorithm>

namespace korlix {

bool is_observation_name(std::string_view name, std::string& problem) {
    if (name.empty()) {
        problem = "is empty";
    } else if (name.size() > longest_observation_name) {
        problem = "is longer than 200 characters";
    } else if (name_key(name) == "dum") {
        problem = "is reserved (dum)";
    } else if (std::any_of(name.begin(), name.end(), [](char c) {
                   // The cast keeps bytes of 0x80 and above from counting as negative, and so as
                   // control characters, where char is signed.
                   return static_cast<unsigned char>(c) <= ' ' || c == 0x7F || std::string_view(",\"'~!").find(c) != std::string_view::npos;
               })) {
        problem = "holds a blank, a comma, a quote, '~', '!' or a control character";
    } else {
        return true;
    }
    return false;
}

std::string observation_name_base(std::string_view series) {
    std::string name;
    // At most 180 bytes and the closing '_' make 181, which leaves 19 of the 200 allowed for the
    // count added later.
    for (const char c : series.substr(0, 180)) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) continue;  // the rest of a UTF-8 character
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') {
            name += c;
        } else if (c >= 'A' && c <= 'Z') {
            name += static_cast<char>(c - 'A' + 'a');
        } else {
            name += '_';
        }
    }
    return name + "_";
}

std::string name_key(std::string_view text) {
    std::string key(text);
    std::transform(key.begin(), key.end(), key.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return key;
}

// For w12_1 without a header before it and one cell after, this gives "l1 ~w12_1,~ ~,~ ~,~ !w12_1!
// ~,~".
void append_instruction(std::string& text, std::string_view name, bool after_header, std::size_t cells_after) {
    text += after_header ? "l2 ~" : "l1 ~";
    text += name;
    text += ",~ ~,~ ~,~ !";
    text += name;
    text += "!";
    for (std::size_t cell = 0; cell < cells_after; ++cell) text += " ~,~";
    text += "\n";
}

}  // namespace korlix
