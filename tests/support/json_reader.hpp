// A small JSON reader for the tests: enough to read back what korlix-table
// writes and to refuse what is not JSON.
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korlix::testing {

// Parses JSON text by recursive descent into a tree of values that a test can look into by name or
// index. The parsing functions share one position, passed by reference: each starts where the one
// before stopped and leaves it just past what it took. Text that does not fit ends the parse with
// an exception, so no partial tree is handed back. In a value, the kind tells which of the other
// fields was filled; the rest keep their defaults.
struct json_value {
    enum class kind { null, boolean, number, text, array, object } is = kind::null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<json_value> items;
    std::map<std::string, json_value> members;

    // Throws for a missing name and for a value that is no object, so a chain of lookups fails at
    // the first wrong step.
    const json_value& operator[](const std::string& name) const {
        const auto found = members.find(name);
        if (is != kind::object || found == members.end()) throw std::runtime_error("no member " + name);
        return found->second;
    }
    // Only arrays fill the items, so an index into another kind throws from at(), as one past the
    // end does.
    const json_value& operator[](std::size_t index) const { return items.at(index); }
};

namespace json_detail {

inline void skip_blanks(std::string_view text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) ++at;
}

// Near the end of the text substr gives a shorter piece, which cannot equal the word, so cut-off
// input throws too.
inline void expect(std::string_view text, std::size_t& at, std::string_view word) {
    if (text.substr(at, word.size()) != word) throw std::runtime_error("JSON: expected " + std::string(word));
    at += word.size();
}

// Four hex digits reach at most 0xFFFF, so three bytes are enough. 0xE9 takes the middle branch
// and becomes C3 A9; 0x20AC takes the last and becomes E2 82 AC.
inline void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

inline std::string read_text(std::string_view text, std::size_t& at) {
    expect(text, at, "\"");
    std::string out;
    while (at < text.size() && text[at] != '"') {
        const char c = text[at++];
        // The cast keeps UTF-8 bytes from 0x80 up from counting as negative where char is signed;
        // they are copied as they are.
        if (static_cast<unsigned char>(c) < 0x20) throw std::runtime_error("JSON: control character in a string");
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character leaves the loop, and the missing closing quote then
        // throws below.
        if (at >= text.size()) break;
        const char e = text[at++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u':
            append_utf8(out, static_cast<unsigned>(std::stoul(std::string(text.substr(at, 4)), nullptr, 16)));
            at += 4;
            break;
        case '"': case '\\': case '/': out += e; break;
        default: throw std::runtime_error("JSON: bad escape");
        }
    }
    expect(text, at, "\"");
    return out;
}

inline json_value read_value(std::string_view text, std::size_t& at) {
    skip_blanks(text, at);
    json_value value;
    if (at >= text.size()) throw std::runtime_error("JSON: ends early");
    const char c = text[at];
    if (c == '{') {
        value.is = json_value::kind::object;
        ++at;
        skip_blanks(text, at);
        // The empty object is taken here, before the loop, so a name must follow each comma and
        // {"a":1,} is refused.
        if (text[at] == '}') return ++at, value;
        for (;;) {
            skip_blanks(text, at);
            std::string name = read_text(text, at);
            skip_blanks(text, at);
            expect(text, at, ":");
            // A repeated name keeps its last value.
            value.members[name] = read_value(text, at);
            skip_blanks(text, at);
            if (text[at] == '}') return ++at, value;
            expect(text, at, ",");
        }
    }
    if (c == '[') {
        value.is = json_value::kind::array;
        ++at;
        skip_blanks(text, at);
        if (text[at] == ']') return ++at, value;
        for (;;) {
            value.items.push_back(read_value(text, at));
            skip_blanks(text, at);
            if (text[at] == ']') return ++at, value;
            expect(text, at, ",");
        }
    }
    if (c == '"') {
        value.is = json_value::kind::text;
        value.text = read_text(text, at);
        return value;
    }
    if (text.substr(at, 4) == "true" || text.substr(at, 5) == "false") {
        value.is = json_value::kind::boolean;
        value.boolean = text[at] == 't';
        at += value.boolean ? 4 : 5;
        return value;
    }
    // A new value is already of kind null, so only the position moves.
    if (text.substr(at, 4) == "null") return at += 4, value;
    // strtod needs a terminating zero, which a string_view does not promise, hence the copy; its
    // bound spares copying the whole remaining document for each number. For "12.5,7" the end lies
    // 4 characters on, and the position stops at the comma.
    const std::string rest(text.substr(at, 64));
    char* end = nullptr;
    value.number = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str()) throw std::runtime_error("JSON: not a value at " + rest.substr(0, 10));
    value.is = json_value::kind::number;
    at += static_cast<std::size_t>(end - rest.c_str());
    return value;
}

}  // namespace json_detail

// The JSON document `text`; throws when it is none.
inline json_value read_json(std::string_view text) {
    std::size_t at = 0;
    json_value value = json_detail::read_value(text, at);
    json_detail::skip_blanks(text, at);
    // Blanks may follow the value but nothing else: "1 2" stops at the 2 and throws.
    if (at != text.size()) throw std::runtime_error("JSON: text after the value");
    return value;
}

}  // namespace korlix::testing
