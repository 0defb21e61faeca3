// Transient files as a simulation writes them: steps of blocks of right-
// aligned data lines, five pairs to a line, node numbers counting up. A few
// lines are spoiled in the ways that make a fast scan fall back to reading
// line by line: leading zeros, signs, tabs, left-aligned numbers, short and
// overlong lines, NUL bytes, CR LF, blank lines, values that are no numbers.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace korlix::testing {

struct simulation_file {
    std::string text;
    std::size_t width = 6;           // the number width of line 7
    std::vector<std::string> types;  // the data types of the blocks
    std::vector<std::int32_t> numbers;  // some node numbers in the blocks
};

class simulation_writer {
public:
    explicit simulation_writer(std::uint64_t seed) : random_(seed) {}

    std::size_t below(std::size_t n) { return static_cast<std::size_t>(random_() % n); }

    // `steps` steps of one block per type, `nodes` nodes a block; about one
    // line in `spoil_one_in` is spoiled (never, when 0).
    simulation_file write(std::size_t steps, std::size_t nodes, std::size_t spoil_one_in) {
        simulation_file file;
        static const std::size_t widths[] = {6, 6, 6, 8, 8, 7, 5, 3};
        file.width = widths[below(std::size(widths))];
        static const char* const type_sets[][3] = {
            {"POTE", "KONZ", "GESW"}, {"POTE", "POTENTIAL", "KONZ"}, {"POTE", "PO", "SATU"}, {"DATE", "ZEITX", "POTE"}};
        for (const char* type : type_sets[below(4)]) file.types.emplace_back(type);
        crlf_ = below(4) == 0;
        text_ = &file.text;
        for (int i = 0; i < 6; ++i) put_line("header " + std::to_string(i));
        put_line("NUM     " + std::to_string(file.width));
        // Node numbers that fit the width, mostly.
        const std::int32_t first_node = below(3) == 0 || file.width < 6 ? 1 + static_cast<std::int32_t>(below(file.width < 5 ? 40 : 300))
                                                                        : static_cast<std::int32_t>(below(100000));
        for (std::size_t step = 0; step < steps; ++step) {
            if (below(3) == 0)
                put_line("DATUM"), put_line("2026-12-" + std::to_string(10 + step % 20) + " 08:00");
            else
                put_line("ZEIT"), put_line(std::to_string(step) + ".25");
            for (const std::string& type : file.types) {
                put_line(type);
                for (std::size_t node = 0; node < nodes; node += 5) {
                    put_line(data_line(first_node + static_cast<std::int32_t>(node), nodes - node, file.width,
                                       spoil_one_in));
                }
            }
        }
        for (std::size_t i = 0; i < 8; ++i) file.numbers.push_back(first_node + static_cast<std::int32_t>(below(nodes + 3)));
        return file;
    }

private:
    std::mt19937_64 random_;
    std::string* text_ = nullptr;
    bool crlf_ = false;

    void put_line(std::string_view line) {
        *text_ += line;
        *text_ += crlf_ || below(50) == 0 ? "\r\n" : "\n";
    }

    static std::string right(std::string_view text, std::size_t width) {
        return std::string(width > text.size() ? width - text.size() : 0, ' ') + std::string(text);
    }

    std::string value(std::int32_t node) {
        return std::to_string(-176 + node % 1000) + "." + std::to_string(1000 + node % 9000);
    }

    std::string data_line(std::int32_t first, std::size_t left, std::size_t width, std::size_t spoil_one_in) {
        const std::size_t pairs = left < 5 ? left : 5;
        std::string line;
        for (std::size_t pair = 0; pair < pairs; ++pair) {
            const std::int32_t node = first + static_cast<std::int32_t>(pair);
            line += right(std::to_string(node), width) + right(value(node), 10);
        }
        if (spoil_one_in != 0 && below(spoil_one_in) == 0) spoil(line, width);
        return line;
    }

    // Changes a line the way hand edits, other writers and damage do.
    void spoil(std::string& line, std::size_t width) {
        const std::size_t pair_width = width + 10;
        const std::size_t field = below(5) * pair_width;
        const std::size_t at = line.empty() ? 0 : below(line.size());
        switch (below(14)) {
        case 0:  // a leading zero
            if (field < line.size() && line[field] == ' ') line[field] = '0';
            break;
        case 1:  // a sign
            if (field + 1 < line.size() && line[field] == ' ') line[field] = below(2) ? '+' : '-';
            break;
        case 2:  // a tab for a blank
            if (field < line.size() && line[field] == ' ') line[field] = '\t';
            break;
        case 3: {  // the number left-aligned
            if (field + width > line.size()) break;
            std::string number = line.substr(field, width);
            const std::size_t digits = number.find_first_not_of(' ');
            if (digits == std::string::npos) break;
            number = number.substr(digits) + std::string(digits, ' ');
            line.replace(field, width, number);
            break;
        }
        case 4: line.insert(at, 1, '\0'); break;                        // a NUL byte
        case 5: line.resize(at); break;                                  // cut short
        case 6: line += std::string(below(40), below(2) ? ' ' : '7'); break;  // more after the pairs
        case 7: {  // 2040 to 2100 characters
            const std::size_t length = 2040 + below(61);
            if (line.size() < length) line.insert(0, length - line.size(), ' ');
            break;
        }
        case 8: line.clear(); break;                                     // a blank line ends the block
        case 9: line.insert(at, "\r"); break;                            // a lone CR
        case 10:                                                         // a value that is no number
            if (field + width + 10 <= line.size()) line.replace(field + width, 10, "       n/a");
            break;
        case 11:  // a field blanked out
            if (field + width <= line.size()) line.replace(field, width, std::string(width, ' '));
            break;
        case 12:  // a field beyond 32 bits, or all zeros
            if (field + width <= line.size()) line.replace(field, width, below(2) ? std::string(width, '9') : std::string(width, '0'));
            break;
        default:  // a letter in a field
            if (field + width <= line.size()) line[field + below(width)] = 'x';
            break;
        }
        // Right at the 2047-character cut.
        if (below(40) == 0 && line.size() < 2047) line.insert(0, 2046 - line.size() + below(3), ' ');
    }
};

}  // namespace korlix::testing
