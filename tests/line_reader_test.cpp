/*
 * Checks how text is cut into lines: a line ends with its LF, a CR right before that LF is
 * dropped, and a line that reaches 2047 characters is cut there, the rest starting the next one.
 * The cut must not depend on how many bytes a read delivers, so the same text goes through
 * read_lines with different read sizes. Hand-written cases hold both read_lines and
 * reference_lines to literal results; the border and random tests then compare the two with each
 * other.
 */
#include "extract/line_reader.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/memory_scan.hpp"
#include "support/reference_lines.hpp"

namespace korlix {
namespace {

using testing::reference_lines;
using testing::read_lines;
using Lines = std::vector<std::string>;

const std::size_t chunks[] = {1, 2, 3, 7, 2047, 2048, 4096, SIZE_MAX};

TEST(LineReader, CutsLinesAsOneReadOf2047Characters) {
    // The limit counts the LF but not a dropped CR: 2046 characters and CR LF are 2048 bytes, yet
    // give one line of 2047. With 2047 characters the line is full, and the LF becomes a line of
    // its own.
    const std::string x2046(2046, 'x'), x2047(2047, 'x'), x2048(2048, 'x');
    struct Case {
        std::string name;
        std::string text;
        Lines expected;
    };
    const Case cases[] = {
        {"empty input", "", {}},
        {"LF", "a\nb\n", {"a\n", "b\n"}},
        {"CR LF", "a\r\nb\r\n", {"a\n", "b\n"}},
        {"mixed", "a\r\nb\nc\r\n", {"a\n", "b\n", "c\n"}},
        {"empty lines", "\n\r\n\n", {"\n", "\n", "\n"}},
        {"lone CR stays", "a\rb\n", {"a\rb\n"}},
        {"only the CR before LF goes", "a\r\r\n", {"a\r\n"}},
        {"last line without line end", "a\nlast", {"a\n", "last"}},
        {"CR at the very end stays", "a\r", {"a\r"}},
        {"NUL bytes pass", std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},
        {"2046 characters and LF fit", x2046 + "\n", {x2046 + "\n"}},
        {"2046 characters and CR LF fit", x2046 + "\r\n", {x2046 + "\n"}},
        {"2047 characters leave the LF alone", x2047 + "\nz", {x2047, "\n", "z"}},
        {"2047 characters and CR LF", x2047 + "\r\n", {x2047, "\n"}},
        {"2048 characters", x2048 + "\n", {x2047, "x\n"}},
        {"2048 characters and CR LF", x2048 + "\r\n", {x2047, "x\n"}},
        {"2047 characters, no line end", x2047, {x2047}},
        {"5000 characters", std::string(5000, 'y'), {std::string(2047, 'y'), std::string(2047, 'y'), std::string(906, 'y')}},
    };
    for (const Case& c : cases) {
        // The reference is held to the literal lines first, because the later tests have no other
        // measure.
        ASSERT_EQ(reference_lines(c.text), c.expected) << c.name;
        for (const std::size_t chunk : chunks) EXPECT_EQ(read_lines(c.text, chunk), c.expected) << c.name << ", reads of " << chunk;
    }
}

TEST(LineReader, LinesStraddlingTwoBlocks) {
    // Fill the first block so that a CR LF, a long line or a line end falls
    // right on the border between two full block reads.
    for (const std::size_t offset : {1, 2, 3, 50, 2046, 2047, 2048, 2049}) {
        // The CR lands at index head. With offset 1 it is the block's last byte and its LF opens
        // the next block; with offset 2049 the border falls right after the first 2047 w's, where
        // the long line is cut.
        const std::size_t head = read_block_size - offset;
        std::string text;
        while (text.size() + 100 <= head) text += std::string(99, 'h') + "\n";
        // The loop stops with fewer than 100 characters to go; this fills them exactly.
        text += std::string(head - text.size(), 'k');
        text += "\r\n" + std::string(3000, 'w') + "\r\nend\r";
        EXPECT_EQ(read_lines(text), reference_lines(text)) << offset;
    }
}

TEST(LineReader, AgreesWithThePlainCutOnRandomText) {
    std::mt19937 random(1);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int pieces = static_cast<int>(random() % 40);
        for (int i = 0; i < pieces; ++i) {
            switch (random() % 5) {
            // Lengths from 2040 to 2059 fall on both sides of the 2047 limit.
            case 0: text += std::string(2040 + random() % 20, 'a'); break;
            case 1: text += "\r\n"; break;
            case 2: text += "\n"; break;
            case 3: text += "\r"; break;
            default: text += std::string(random() % 30, 'b'); break;
            }
        }
        const Lines expected = reference_lines(text);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, std::size_t{2048}, SIZE_MAX}) {
            ASSERT_EQ(read_lines(text, chunk), expected) << "round " << round << ", reads of " << chunk;
        }
    }
}

}  // namespace
}  // namespace korlix
