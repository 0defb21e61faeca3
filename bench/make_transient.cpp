// Writes a transient file of about the given size, as a simulation would:
// seven header lines, then step after step a ZEIT pair and one block per
// data type (POTE, GESW, KONZ and SATU unless --types says otherwise) of
// 50,000 nodes in lines of five pairs.
//
//   make_transient [--crlf] [--types LIST] [--scattered COUNT]
//                  [--values regular|varied] [--no-number PERCENT] [--seed N]
//                  FILE SIZE
//     SIZE    in bytes, or with K, M or G (powers of 1024)
//     FILE    - writes to standard output
//     --crlf  CR LF line ends instead of LF
//     --types the data types, comma-separated (POTE,KONZ)
//     --scattered  COUNT node numbers a block instead of 50,000, scattered
//             over 0 to 2^31 - 1 (each step lists the same ones), 11 columns
//             a number
//     --values regular: each value a step of one slow progression with four
//             decimals (the default: one sign, one count of digits, the
//             point in one column on every line); varied: uniform in -500
//             to 500 with 1 to 4 decimals, so that sign, digits and point
//             move from field to field, as concentrations and heads that
//             cross 10 or 100 do
//     --no-number  PERCENT of the value fields without a number (the
//             asterisks a simulation writes for a value too wide), 0 by
//             default
//     --seed  the seed of the varied values and the fields without a number
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int nodes = 50'000;
constexpr int pairs_per_line = 5;

bool parse_size(const char* text, std::uint64_t& size) {
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text, &end, 10);
    std::uint64_t unit = 1;
    if (*end == 'K' || *end == 'k') unit = 1ull << 10;
    else if (*end == 'M' || *end == 'm') unit = 1ull << 20;
    else if (*end == 'G' || *end == 'g') unit = 1ull << 30;
    else if (*end != '\0') return false;
    size = number * unit;
    return end != text;
}

// Right-aligns `text` in a field of `width` columns.
char* put_field(char* out, std::string_view text, std::size_t width) {
    const std::size_t pad = width > text.size() ? width - text.size() : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, text.data(), text.size());
    return out + pad + text.size();
}

char* put_value(char* out, double value, int decimals = 4) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return put_field(out, std::string_view(text, static_cast<std::size_t>(result.ptr - text)), 10);
}

char* put_number(char* out, std::int64_t number, std::size_t width) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, number);
    return put_field(out, std::string_view(text, static_cast<std::size_t>(result.ptr - text)), width);
}

}  // namespace

int usage() {
    std::fprintf(stderr, "usage: make_transient [--crlf] [--types POTE,GESW,...] [--scattered COUNT] "
                         "[--values regular|varied] [--no-number PERCENT] [--seed N] FILE|- SIZE[K|M|G]\n");
    return 2;
}

int main(int argc, char** argv) {
    bool crlf = false;
    long long scattered = 0;
    bool varied = false;
    double no_number = 0;
    unsigned long long seed = 1;
    std::vector<std::string> data_types = {"POTE", "GESW", "KONZ", "SATU"};
    int at = 1;
    for (; at < argc && argv[at][0] == '-' && argv[at][1] == '-'; ++at) {
        if (std::strcmp(argv[at], "--crlf") == 0) {
            crlf = true;
        } else if (std::strcmp(argv[at], "--values") == 0 && at + 1 < argc) {
            const std::string_view form = argv[++at];
            if (form != "regular" && form != "varied") return usage();
            varied = form == "varied";
        } else if (std::strcmp(argv[at], "--no-number") == 0 && at + 1 < argc) {
            no_number = std::atof(argv[++at]) / 100;
        } else if (std::strcmp(argv[at], "--seed") == 0 && at + 1 < argc) {
            seed = std::strtoull(argv[++at], nullptr, 10);
        } else if (std::strcmp(argv[at], "--scattered") == 0 && at + 1 < argc) {
            scattered = std::atoll(argv[++at]);
            data_types = {"POTE"};
        } else if (std::strcmp(argv[at], "--types") == 0 && at + 1 < argc) {
            data_types.clear();
            std::string_view list = argv[++at];
            while (!list.empty()) {
                const std::size_t comma = list.find(',');
                data_types.emplace_back(list.substr(0, comma));
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
        } else {
            return usage();
        }
    }
    std::uint64_t size = 0;
    if (argc - at != 2 || !parse_size(argv[at + 1], size) || data_types.empty()) return usage();
    const char* const path = argv[at];
    const bool to_stdout = std::strcmp(path, "-") == 0;
    std::FILE* out = to_stdout ? stdout : std::fopen(path, "wb");
    if (out == nullptr) {
        std::perror(path);
        return 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);

    std::uint64_t written = 0;
    // Text with LF line ends; with --crlf each becomes CR LF.
    auto put = [&](std::string_view text) {
        while (!text.empty()) {
            const std::size_t line_end = text.find('\n');
            const std::string_view line = text.substr(0, line_end);
            std::fwrite(line.data(), 1, line.size(), out);
            written += line.size();
            if (line_end == std::string_view::npos) break;
            const std::string_view end = crlf ? "\r\n" : "\n";
            std::fwrite(end.data(), 1, end.size(), out);
            written += end.size();
            text.remove_prefix(line_end + 1);
        }
    };
    std::string types_line = "types:";
    for (const std::string& type : data_types) types_line += " " + type;
    const std::int64_t node_count = scattered > 0 ? scattered : nodes;
    const std::size_t width = scattered > 0 ? 11 : 6;
    put("MERVAN transient file (benchmark)\nmodel: generated\nnodes: " + std::to_string(node_count) + "\n" + types_line +
        "\n\n\n" + (scattered > 0 ? "NUM    11\n" : "NUM     6\n"));

    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(-500.0, 500.0);
    std::uniform_int_distribution<int> decimals(1, 4);
    std::bernoulli_distribution without_number(no_number);
    char line[256];
    for (int step = 0; written < size; ++step) {
        char time[64];
        const int time_size = std::snprintf(time, sizeof time, "ZEIT\n%14.6f\n", step * 0.25);
        put(std::string_view(time, static_cast<std::size_t>(time_size)));
        for (std::size_t type = 0; type < data_types.size() && written < size; ++type) {
            put(data_types[type]);
            put("\n");
            for (std::int64_t first = 1; first <= node_count && written < size; first += pairs_per_line) {
                char* at = line;
                for (std::int64_t node = first; node < first + pairs_per_line && node <= node_count; ++node) {
                    const double value =
                        -176.1672 + 0.001 * static_cast<double>(node % 50'000) + 3.0 * std::sin(step * 0.1 + static_cast<double>(type));
                    // Scattered: an odd multiplier is a permutation of 0 to 2^31 - 1.
                    const std::int64_t number = scattered > 0 ? (node * 2'654'435'761LL) % (1LL << 31) : node;
                    at = put_number(at, number, width);
                    if (no_number > 0 && without_number(random)) {
                        at = put_field(at, "**********", 10);
                    } else if (varied) {
                        at = put_value(at, uniform(random), decimals(random));
                    } else {
                        at = put_value(at, value);
                    }
                }
                *at++ = '\n';
                put(std::string_view(line, static_cast<std::size_t>(at - line)));
            }
        }
    }
    if (std::fflush(out) != 0 || (!to_stdout && std::fclose(out) != 0)) {
        std::perror(path);
        return 1;
    }
    return 0;
}
