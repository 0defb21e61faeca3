/*
 * Reads one row per call from text held in memory, moving the cursor past what it took. The cursor
 * carries position and line from call to call, so one reading must keep to one cursor. Blank rows
 * are skipped within the same call.
 */
#include "table/csv_reader.hpp"

namespace korlix {

bool next_csv_row(csv_cursor& cursor, std::vector<std::string>& fields, std::size_t& line, std::string& error) {
    const std::string_view text = cursor.text;
    std::size_t& at = cursor.at;
    while (at < text.size()) {
        // Kept apart from cursor.line, which also counts the line ends inside quotes.
        line = cursor.line;
        std::size_t count = 0;
        bool row_ended = false;
        while (!row_ended) {
            if (count == fields.size()) fields.emplace_back();
            std::string& field = fields[count++];
            field.clear();
            if (at < text.size() && text[at] == '"') {
                // A quoted field, to its closing quote.
                for (++at;; ++at) {
                    if (at >= text.size()) {
                        error = "line " + std::to_string(line) + ": a quote is not closed";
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
                    if (text[at] == '\n') ++cursor.line;
                    field += text[at];
                }
                if (at < text.size() && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
                if (at < text.size() && text[at] != ',' && text[at] != '\n') {
                    error = "line " + std::to_string(cursor.line) + ": text after a closing quote";
                    return false;
                }
            } else {
                const std::size_t start = at;
                while (at < text.size() && text[at] != ',' && text[at] != '\n') ++at;
                std::size_t end = at;
                // A CR is dropped only before LF or at the end of the text; elsewhere it belongs
                // to the field.
                if (end > start && text[end - 1] == '\r' && (at >= text.size() || text[at] == '\n')) --end;
                field.assign(text.substr(start, end - start));
            }
            if (at >= text.size() || text[at] == '\n') {
                row_ended = true;
                ++cursor.line;
            }
            // Steps over the comma or line end. For the text "a," this reaches the end with the
            // row still open, so the next turn adds an empty second field.
            ++at;
        }
        fields.resize(count);
        // A lone pair of quotes with nothing between them also counts as blank.
        const bool blank = count == 1 && fields[0].find_first_not_of(" \t") == std::string::npos;
        if (!blank) return true;
    }
    return false;
}

}  // namespace korlix
