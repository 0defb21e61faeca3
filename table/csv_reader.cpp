#include "table/csv_reader.hpp"

namespace korlix {

bool read_csv_rows(std::string_view text, std::vector<csv_row>& rows, std::string& error) {
    rows.clear();
    std::size_t line = 1;
    std::size_t at = 0;
    while (at < text.size()) {
        csv_row row;
        row.line = line;
        std::string field;
        bool row_ended = false;
        while (!row_ended) {
            field.clear();
            if (at < text.size() && text[at] == '"') {
                // A quoted field, to its closing quote.
                for (++at;; ++at) {
                    if (at >= text.size()) {
                        error = "line " + std::to_string(row.line) + ": a quote is not closed";
                        return false;
                    }
                    if (text[at] == '"') {
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field += '"';
                            ++at;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    if (text[at] == '\n') ++line;
                    field += text[at];
                }
                if (at < text.size() && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
                if (at < text.size() && text[at] != ',' && text[at] != '\n') {
                    error = "line " + std::to_string(line) + ": text after a closing quote";
                    return false;
                }
            } else {
                while (at < text.size() && text[at] != ',' && text[at] != '\n') field += text[at++];
                if (!field.empty() && field.back() == '\r' && (at >= text.size() || text[at] == '\n')) field.pop_back();
            }
            row.fields.push_back(field);
            if (at >= text.size() || text[at] == '\n') {
                row_ended = true;
                ++line;
            }
            ++at;
        }
        const bool blank = row.fields.size() == 1 && row.fields[0].find_first_not_of(" \t") == std::string::npos;
        if (!blank) rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace korlix
