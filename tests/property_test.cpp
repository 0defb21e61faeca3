// The real scan held to the plain reference on generated transient files
// that lean on the edges: mixed line ends, lines around 2047 characters,
// odd widths, numbers out of range, files cut off anywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/memory_scan.hpp"
#include "support/reference_scan.hpp"
#include "support/simulation_files.hpp"

namespace korlix {
namespace {

using testing::reference_scan;
using testing::scan_text;

// One case: a transient file plus the arguments for scanning it. The defaults leave the file
// uncut, the reads unlimited and the level portable, so a test sets only what it wants to vary.
struct Input {
    std::vector<std::string> pieces;  // lines with their line ends, as generated
    std::string type;
    std::int32_t wanted = 0;
    std::size_t chunk = SIZE_MAX;
    std::size_t cut = SIZE_MAX;  // the file ends after this many bytes
    simd_level level = simd_level::portable;

    // The cut counts bytes of the joined text, so it can fall inside a line or between CR and LF.
    // A cut beyond the end, such as the default SIZE_MAX, keeps the whole file.
    std::string text() const {
        std::string all;
        for (const std::string& piece : pieces) all += piece;
        return all.substr(0, std::min(cut, all.size()));
    }
};

// Read size and level go to the scan alone. The reference knows neither, so its result is what
// every combination of the two has to give.
bool differs(const Input& input) {
    const std::string text = input.text();
    return scan_text(text, input.type, input.wanted, input.chunk, input.level) != reference_scan(text, input.type, input.wanted);
}

// Every choice draws from the one engine, so a build repeats the same files for the same seed.
// Adding or removing a draw changes everything generated after it.
struct Generator {
    std::mt19937_64 random;

    template <typename T, std::size_t N>
    const T& pick(const T (&choices)[N]) {
        return choices[random() % N];
    }
    // A number from 0 to n - 1. n must not be 0, so callers that pass a size add 1, which also
    // makes the end position a possible result.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(random() % n); }

    // Out of 32 line ends, about 24 are LF, 7 are CR LF and 1 is CR CR LF.
    std::string line_end() {
        switch (below(8)) {
        case 0: return "\r\n";
        case 1: return below(4) == 0 ? "\r\r\n" : "\r\n";
        default: return "\n";
        }
    }

    // `text` and a line end.
    std::string line(std::string_view text) {
        std::string whole(text);
        whole += line_end();
        return whole;
    }

    // 25003 fills three of the 16 places because it is also the number most often wanted;
    // otherwise few files would yield a record. The rest are signs, leading zeros, values beyond
    // 32 bits and text that is no number.
    std::string number() {
        static const char* const numbers[] = {"25003", "25003", "25003", "7", "0", "-0", "+25003", "-1", "2147483647",
                                              "99999999999", "-2147483648", "-99999999999", "025003", "", "x", "-"};
        return pick(numbers);
    }

    std::string value() {
        static const char* const values[] = {"1.5", "-176.1672", "0.0000005", "1e400", "-1e-400", "12345678901234",
                                             "abc", "", ".5", "5.", "1e", "inf", "nan", "0x1p3", "-.", "+2.5E+3"};
        return pick(values);
    }

    // Right-aligns text in its columns. Text wider than the field stays whole, since the unsigned
    // subtraction would wrap. The one-in-ten field without padding also moves the fields after it
    // out of their columns.
    std::string field(std::string text, std::size_t width) {
        if (below(10) == 0) return text + " ";  // a field out of its columns
        return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
    }

    std::string data_line(std::size_t width) {
        std::string line;
        // Up to six pairs, one more than the five the scan searches, so a match in the sixth has
        // to be ignored.
        const std::size_t pairs = 1 + below(6);
        for (std::size_t i = 0; i < pairs; ++i) line += field(number(), width) + field(value(), 10);
        // 2030 to 2069 spaces go in front. With 2030 and a width of 6, a first pair of 16
        // characters ends at 2046, just before the cut; with 2047 or more, it falls wholly into
        // the next line.
        if (below(12) == 0) line = std::string(2030 + below(40), ' ') + line;  // straddles the 2047 cut
        // The position may equal the line's size, which puts the NUL right before the line end.
        if (below(8) == 0) line.insert(below(line.size() + 1), 1, '\0');
        return line;
    }

    std::string time_line() {
        static const char* const times[] = {"0.5", "  1.25", "1e999", "-0.0000001", "t=1", "", "7e", "2.5 h"};
        return pick(times);
    }

    std::string date_line() {
        static const char* const dates[] = {"2026-12-01 08:00:00", "2026-12", "", "1234567890", "12,4,2026 x"};
        // 2047 to 2049 digits: either the line end alone or one or two digits with it are left
        // over as a line of their own.
        if (below(20) == 0) return std::string(2047 + below(3), '9');
        return pick(dates);
    }

    // Draws everything but the level, which the test sets by round.
    Input file() {
        Input input;
        static const char* const types[] = {"POTE", "POTE", "POTENTIAL", "PO", "POT", "", "ZEIT", "pote", "P"};
        static const std::int32_t wanteds[] = {25003, 25003, 0, -1, 7, INT32_MAX, INT32_MIN};
        input.type = pick(types);
        input.wanted = pick(wanteds);

        static const char* const widths[] = {"NUM     6", "NUM 0", "NUM 8", "NUM 12", "NUM", "NUM -3",
                                             "NUM 99999999999", "num 8", "NUM\t6"};
        const std::string line7 = pick(widths);
        for (int i = 0; i < 6; ++i) input.pieces.push_back(line(below(10) == 0 ? "NUM 8" : "h"));
        input.pieces.push_back(line(line7));
        const std::size_t width = below(3) == 0 ? 8 : 6;

        const std::size_t count = below(60);
        // Half of the entries are data lines. The others set a label, open a block or end one, in
        // no sensible order, so blocks turn up without a label and labels inside blocks.
        for (std::size_t i = 0; i < count; ++i) {
            switch (below(10)) {
            case 0: input.pieces.push_back(line("DATUM") + line(date_line())); break;
            case 1: input.pieces.push_back(line("ZEIT") + line(time_line())); break;
            case 2:
            case 3: {
                // ZEIT and DATUM stand alone here, so whatever entry comes next is taken as the
                // second line of the pair.
                static const char* const keywords[] = {"POTE", "POTENTIAL", "PO", "POT", "KONZ", "ZEIT", "DATUM"};
                input.pieces.push_back(line(pick(keywords)));
                break;
            }
            case 4: input.pieces.push_back(line(below(2) ? "" : "end of block")); break;
            default: input.pieces.push_back(line(data_line(width))); break;
            }
        }
        // The cut is still SIZE_MAX at this point, so text() gives the full length and the cut can
        // fall anywhere from 0 to that length.
        if (below(4) == 0) input.cut = below(input.text().size() + 1);
        static const std::size_t chunks[] = {SIZE_MAX, 1, 3, 64, 2047, 2048, 4099};
        input.chunk = pick(chunks);
        return input;
    }
};

// Removes stretches of bytes, large ones first, for as long as the
// difference stays.
Input smallest(Input input) {
    // The cut is applied once and then dropped. If it stayed, each erased stretch would pull later
    // bytes into the file.
    input.pieces = {input.text()};
    input.cut = SIZE_MAX;
    for (std::size_t size = 1024; size > 0; size /= 2) {
        // After a successful removal the position stays, because the following bytes have moved
        // there: "abcdef" without its first two is "cdef", and position 0 is now "c". erase()
        // stops at the end of the text, so the last stretch may be shorter than size.
        for (std::size_t at = 0; at < input.pieces[0].size();) {
            Input fewer = input;
            fewer.pieces[0].erase(at, size);
            if (differs(fewer))
                input = fewer;
            else
                at += size;
        }
    }
    return input;
}

// Makes CR and NUL visible in a failure message. A line feed is shown as \n and also breaks the
// line, so the output keeps the file's layout.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += "\\n\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

TEST(ScanProperty, AgreesWithThePlainReference) {
    Generator generator{std::mt19937_64(20261216)};
    const std::vector<simd_level> levels = testing::supported_levels();
    for (int round = 0; round < 20000; ++round) {
        Input input = generator.file();
        // Levels take turns by round and use no draw, so a round has the same file however many
        // levels the processor supports.
        input.level = levels[static_cast<std::size_t>(round) % levels.size()];
        if (!differs(input)) continue;
        // FAIL leaves the test, so only the first difference is shrunk and printed.
        const Input small = smallest(input);
        const std::string text = small.text();
        FAIL() << "round " << round << ", " << simd_level_name(small.level) << ", type \"" << small.type << "\", wanted " << small.wanted << ", reads of "
               << small.chunk << ":\n"
               << escaped(text) << "\n-- scan:\n"
               << escaped(scan_text(text, small.type, small.wanted, small.chunk, small.level)) << "\n-- reference:\n"
               << escaped(reference_scan(text, small.type, small.wanted));
    }
}

// Files shaped as simulations write them, where the bulk paths pass over
// most lines, with lines spoiled here and there to make them fall back;
// now and then a file larger than one read block.
TEST(ScanProperty, AgreesWithThePlainReferenceOnSimulationFiles) {
    testing::simulation_writer writer(20261217);
    const std::vector<simd_level> levels = testing::supported_levels();
    for (int round = 0; round < 3000; ++round) {
        const bool large = round % 150 == 0;
        // A third of the rounds pass 0, and these include each large one, as 150 is a multiple of
        // 3. The others pass 5 to 64.
        const std::size_t spoil_one_in = round % 3 == 0 ? 0 : 5 + writer.below(60);
        const testing::simulation_file file =
            writer.write(1 + writer.below(large ? 2 : 4), large ? 12000 + writer.below(9000) : 1 + writer.below(300),
                         spoil_one_in);
        Input input;
        input.pieces = {file.text};
        static const char* const odd_types[] = {" 123", "12", "", "PO", "DATE", "ZEITX", "\n"};
        // One round in eight asks for a type from the odd list: too short, empty, longer than four
        // characters or only a line end. The others ask for one the writer reports for this file.
        input.type = writer.below(8) == 0 ? odd_types[writer.below(std::size(odd_types))]
                                           : file.types[writer.below(file.types.size())];
        input.wanted = writer.below(6) == 0 ? 99999999 : file.numbers[writer.below(file.numbers.size())];
        static const std::size_t chunks[] = {SIZE_MAX, SIZE_MAX, 1, 63, 4099, 65536};
        // Large files are read without a limit, so that the scan's own block size decides where
        // reads end.
        input.chunk = large ? SIZE_MAX : chunks[writer.below(std::size(chunks))];
        if (writer.below(10) == 0) input.cut = writer.below(file.text.size() + 1);
        input.level = levels[static_cast<std::size_t>(round) % levels.size()];
        if (!differs(input)) continue;
        const Input small = smallest(input);
        const std::string text = small.text();
        FAIL() << "round " << round << ", " << simd_level_name(small.level) << ", type \"" << small.type
               << "\", wanted " << small.wanted << ", reads of " << small.chunk << ":\n"
               << escaped(text) << "\n-- scan:\n"
               << escaped(scan_text(text, small.type, small.wanted, small.chunk, small.level)) << "\n-- reference:\n"
               << escaped(reference_scan(text, small.type, small.wanted));
    }
}

}  // namespace
}  // namespace korlix
