// libFuzzer target for the scan. The fuzzer's bytes give, in order: a read
// size selector, the length and text of the data type, the wanted number
// (4 bytes, little-endian) and the transient text. Whatever they hold, the
// scan must not crash, and:
//   - every record is one line ending with a comma and a value (fixed-point
//     text, inf, -inf or nothing);
//   - there are no more records than lines that begin with the data type;
//   - reading the text in other read sizes changes nothing;
//   - every instruction set's bulk paths give the same records;
//   - the plain reference scan gives the same CSV text;
//   - a scan for several series at once (this one, others of its data type
//     and of look-alike types, numbers taken from the text) gives each of
//     them the records of a scan for it alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "extract/csv_record.hpp"
#include "extract/number_rules.hpp"
#include "extract/scan_transient.hpp"
#include "extract/series_plan.hpp"
#include "extract/simd_level.hpp"
#include "extract/transient_format.hpp"
#include "support/memory_scan.hpp"
#include "support/reference_lines.hpp"
#include "support/reference_scan.hpp"

namespace {

using namespace korlix;

bool collect(void* context, const scan_record& record) {
    char text[csv_record_max_chars];
    const std::size_t size = format_csv_record(record, text);
    static_cast<std::vector<std::string>*>(context)->emplace_back(text, size);
    return true;
}

std::vector<std::string> records_of(std::string_view text, std::string_view type, std::int32_t wanted,
                                    std::size_t chunk, simd_level level) {
    testing::memory_source source{text, chunk};
    one_series_plan plan;
    plan_one_series(plan, wanted_series{type, wanted});
    std::vector<std::string> records;
    scan_transient(byte_source{testing::read_memory, &source}, plan.plan(), plan.scratch(),
                   record_sink{collect, &records}, level);
    return records;
}

bool is_value(std::string_view value) {
    if (value.empty() || value == "inf" || value == "-inf") return true;
    if (value.front() == '-') value.remove_prefix(1);
    const std::size_t point = value.find('.');
    if (point == 0 || point == std::string_view::npos || value.size() - point - 1 != 6) return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i != point && (value[i] < '0' || value[i] > '9')) return false;
    }
    return true;
}

void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto take = [&](std::size_t count) {
        const std::string_view taken = bytes.substr(0, count);
        bytes.remove_prefix(taken.size());
        return taken;
    };
    const std::string_view selector = take(1);
    const std::size_t chunk = selector.empty() ? 1 : 1 + static_cast<unsigned char>(selector[0]) % 97;
    const std::string_view type_size = take(1);
    const std::string_view type = take(type_size.empty() ? 0 : static_cast<unsigned char>(type_size[0]) % 8);
    std::uint32_t wanted_bits = 0;
    const std::string_view wanted_bytes = take(4);
    for (std::size_t i = 0; i < wanted_bytes.size(); ++i)
        wanted_bits |= std::uint32_t{static_cast<unsigned char>(wanted_bytes[i])} << (8 * i);
    const auto wanted = static_cast<std::int32_t>(wanted_bits);
    const std::string_view text = bytes;

    static const std::vector<simd_level> levels = testing::supported_levels();
    const std::vector<std::string> records = records_of(text, type, wanted, SIZE_MAX, simd_level::portable);
    for (const simd_level level : levels) {
        require(records_of(text, type, wanted, SIZE_MAX, level) == records);
        require(records_of(text, type, wanted, chunk, level) == records);
    }

    std::size_t type_lines = 0;
    for (const std::string& line : testing::reference_lines(text)) type_lines += begins_with_keyword(line, type, data_type_chars);
    require(records.size() <= type_lines);

    std::string csv;
    for (const std::string& record : records) {
        require(!record.empty() && record.back() == '\n' && record.find('\n') == record.size() - 1);
        const std::size_t comma = record.rfind(',');
        require(comma != std::string::npos);
        require(is_value(std::string_view(record).substr(comma + 1, record.size() - comma - 2)));
        csv += record;
    }
    require(csv == testing::reference_scan(text, type, wanted));

    // Numbers that occur in the text, so that the shared block state finds some.
    std::vector<wanted_series> together = {{type, wanted}, {type, wanted}, {"POTE", wanted}};
    for (std::size_t at = 0; at + 6 <= text.size() && together.size() < 9; at += 97) {
        together.push_back(wanted_series{together.size() % 2 ? type : std::string_view("POTENTIAL"),
                                         read_whole_number(text.substr(at, 6)).value_or(at)});
    }
    for (const simd_level level : levels) {
        const std::vector<std::string> each = testing::scan_series(text, together, chunk, level);
        for (std::size_t i = 0; i < together.size(); ++i) {
            require(each[i] == testing::scan_text(text, together[i].type, together[i].number, chunk, level));
        }
    }
    return 0;
}
