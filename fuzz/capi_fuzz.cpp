// libFuzzer target for what the C API takes besides the programs' own
// parsers: requests made of texts and rows, on a small transient file. The
// input's fields are separated by NUL bytes; the first byte chooses what
// they are:
//   0: SERIES texts, then a table is read, wide or long by the second byte
//      (of at most 100,000 series);
//   1: option names and values in pairs, then a table of POTE:1..3 is read;
//   2: observation rows, ten fields each (series, time, time as a number,
//      observed, name, reference time, its number, reference series,
//      weight, group; an empty text is null, a number that does not read
//      is NaN), then the observations are found.
// Whatever they hold, nothing crashes or trips a sanitizer; every call ends
// with a status the header names, a failure with a message and no result,
// and a result holds together (its counts and its arrays agree).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capi/korlix.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

const std::string& transient_path() {
    static const std::string path = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "korlix_capi_fuzz.trn";
        std::FILE* out = std::fopen(file.string().c_str(), "wb");
        check(out != nullptr);
        std::fputs("h\nh\nh\nh\nh\nh\nNUM     6\nDATUM\n2026-05-01 06:00\nPOTE\n     1    10.000     2    20.000"
                   "     3   -30.500\nZEIT\n1.5\nPOTE\n     1    11.000     2 *********     3   -31.500\n"
                   "ZEIT\n0.5\nPOTE\n     1    12.250\nKONZ\n     1     0.001\n",
                   out);
        std::fclose(out);
        return file.string();
    }();
    return path;
}

void check_status(int status) {
    check(status >= KORLIX_OK && status <= KORLIX_NO_DATA);
    check((status == KORLIX_OK) == (*korlix_last_error() == 0));
}

void check_table(int status, korlix_table* table, int form) {
    check_status(status);
    if (status != KORLIX_OK) {
        check(table == nullptr);
        return;
    }
    check(table != nullptr && korlix_table_form(table) == form);
    const std::size_t steps = korlix_table_step_count(table);
    const std::size_t series = korlix_table_series_count(table);
    const std::size_t entries = korlix_table_entry_count(table);
    if (form == KORLIX_WIDE) check(entries == steps * series);
    std::size_t no_number = 0;
    const std::uint64_t* listed = korlix_table_no_number(table, &no_number);
    for (std::size_t i = 0; i < no_number; ++i) check(listed[i] < entries && std::isnan(korlix_table_values(table)[listed[i]]));
    for (std::size_t r = 0; form == KORLIX_LONG && r < entries; ++r) {
        check(korlix_table_record_steps(table)[r] < steps && korlix_table_record_series(table)[r] < series);
    }
    for (std::size_t s = 0; s < steps; ++s) {
        std::size_t size = 0;
        check(korlix_table_label(table, s, &size) != nullptr);
    }
    for (std::size_t c = 0; c < series; ++c) check(korlix_table_series_name(table, c) != nullptr);
    korlix_table_free(&table);
    check(table == nullptr);
}

double number_or_nan(const std::string& text) {
    if (text.empty()) return NAN;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return *end == 0 ? value : NAN;
}

const char* text_or_null(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::vector<std::string> fields(1);
    for (std::size_t i = 2; i < size; ++i) {
        if (data[i] == 0) {
            fields.emplace_back();
        } else {
            fields.back() += static_cast<char>(data[i]);
        }
    }
    const std::string& source = transient_path();
    korlix_request* request = nullptr;
    check(korlix_request_new(&request) == KORLIX_OK);
    const int form = data[1] % 2 == 0 ? KORLIX_WIDE : KORLIX_LONG;
    korlix_table* table = nullptr;
    switch (data[0] % 3) {
    case 0:
        for (const std::string& series : fields) check_status(korlix_request_series(request, series.c_str()));
        // Ranges of millions of series take the memory they take (up to
        // 10,000,000 of them, which a run allows); the fuzzer's limit is less.
        if (korlix_request_series_count(request) > 100'000) break;
        check_table(korlix_read(source.c_str(), request, form, &table), table, form);
        break;
    case 1:
        check(korlix_request_series(request, "POTE:1..3") == KORLIX_OK);
        for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
            check_status(korlix_request_option(request, fields[i].c_str(), fields[i + 1].c_str()));
        }
        check_table(korlix_read(source.c_str(), request, form, &table), table, form);
        break;
    default: {
        std::vector<korlix_observation> rows;
        for (std::size_t i = 0; i + 10 <= fields.size(); i += 10) {
            const std::string* f = &fields[i];
            rows.push_back(korlix_observation{f[0].c_str(), text_or_null(f[1]), number_or_nan(f[2]),
                                              number_or_nan(f[3]), text_or_null(f[4]), text_or_null(f[5]),
                                              number_or_nan(f[6]), text_or_null(f[7]), number_or_nan(f[8]),
                                              text_or_null(f[9])});
        }
        const int given = korlix_request_observations(request, rows.data(), rows.size());
        check_status(given);
        if (given != KORLIX_OK) break;
        korlix_observations* found = nullptr;
        const int status = korlix_observe(source.c_str(), request, &found);
        check_status(status);
        check((status == KORLIX_OK) == (found != nullptr));
        if (found != nullptr) {
            const std::size_t count = korlix_observations_count(found);
            check(count == rows.size());
            for (std::size_t r = 0; r < count; ++r) {
                for (int column = KORLIX_NAME; column <= KORLIX_GROUP; ++column) {
                    check(korlix_observations_text(found, column, r) != nullptr);
                }
            }
            check(korlix_observations_fit_count(found) >= 1 && korlix_observations_data(found) != nullptr);
            korlix_observations_free(&found);
        }
        break;
    }
    }
    korlix_request_free(&request);
    check(request == nullptr);
    return 0;
}
