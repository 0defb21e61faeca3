/*
 * Parses SERIES texts into a list whose entries hold a number and indices into the list's types
 * and names. add_series splits a text, reads its numbers and then appends; add_series_file does
 * this line by line, and add_series_numbers takes a type and numbers already apart. A "*" is kept
 * as one placeholder entry, which place_every_number later replaces by the numbers its callback
 * returns. names_are_unique is a separate check, to be made once all series are added.
 */
#include "table/run/series_list.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_map>

#include "extract/number_rules.hpp"
#include "platform/code_page.hpp"
#include "table/run/messages.hpp"

namespace korlix {

namespace {


bool is_name_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '-' || c == '.';
}

// The code point of the UTF-8 sequence at `at`, which moves past it; 0 when
// it is not well formed.
std::uint32_t next_code_point(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A continuation byte in the lead's place counts as length 1 and so yields 0. An ASCII
    // character does too, which is why is_series_name handles those first.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || at + length > text.size() || !is_valid_utf8(text.substr(at, length))) {
        at += 1;
        return 0;
    }
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // The bytes C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9.
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    at += length;
    return code;
}

// Letters beyond ASCII, as UTF-8: every character from U+00C0 on but blanks,
// punctuation and the marks that stand for no character.
bool is_wide_name_character(std::uint32_t code) {
    // Also refuses the 0 of a sequence that is not well formed. D7 and F7 are the multiplication
    // and division signs, which stand among the letters.
    if (code < 0xC0 || code == 0xD7 || code == 0xF7) return false;
    if (code >= 0x2000 && code <= 0x206F) return false;  // blanks, dashes, quotes, invisible marks
    if (code == 0x3000 || code == 0xFEFF || code >= 0xFFF0) return false;
    return true;
}

// A name stands in a CSV header and in file names: ASCII letters, digits,
// '_', '-' and '.', and letters beyond ASCII.
bool is_series_name(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t at = 0; at < name.size();) {
        if (static_cast<unsigned char>(name[at]) < 0x80) {
            if (!is_name_character(name[at++])) return false;
        } else if (!is_wide_name_character(next_code_point(name, at))) {
            return false;
        }
    }
    return true;
}

// A whole number as korlix reads `no`, that must take the whole text and
// fit 32 bits.
bool read_number(std::string_view text, std::int32_t& number) {
    text = trimmed(text);
    if (text.empty()) return false;
    const std::optional<std::int32_t> read = read_whole_number(text);
    if (!read) return false;
    // The rule takes a sign and digits; all of them must be there.
    std::string_view digits = text;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    // Refuses a lone sign and text with something after its digits, such as "12x".
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return false;
    // Beyond 32 bits the rule saturates: a typo, refused here.
    std::int64_t exact = 0;
    const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), exact);
    // More digits than 64 bits hold fail here; what fits them is held to 32 bits below.
    if (failed != std::errc() || end != digits.data() + digits.size()) return false;
    // The sign is applied in 64 bits, so "-2147483648" is accepted while "2147483648" is refused.
    if (text.front() == '-') exact = -exact;
    if (exact < INT32_MIN || exact > INT32_MAX) return false;
    number = *read;
    return true;
}

// Does not look for ':' or '=': split_series and add_series_numbers see to those themselves. An
// empty type passes.
bool type_is_valid(std::string_view type) { return type.find_first_of(",\"\r\n") == std::string_view::npos; }

// The type's index in the list, added when it is new.
std::uint32_t type_index(series_list& list, std::string_view type) {
    // The new index is the size of `types` before the type is added, so map and vector must grow
    // together.
    const auto [found, added] = list.type_index.emplace(std::string(type), static_cast<std::uint32_t>(list.types.size()));
    if (added) list.types.emplace_back(type);
    return found->second;
}

// A SERIES text taken apart: its name (empty for none), type and numbers.
struct series_parts {
    std::string_view name;
    std::string_view type;
    std::string_view numbers;
};

// False, with `error` set, for a text that is no TYPE:NUMBERS or
// NAME=TYPE:NUMBER.
bool split_series(std::string_view text, series_parts& parts, std::string& error) {
    // The parts are views into `text`. "a=Q:5" gives the name "a", the type "Q" and the numbers
    // "5". Blanks in the type are kept as part of it.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        error = "series " + in_quotes(text) + " has no ':' between its data type and its numbers";
        return false;
    }
    parts.type = text.substr(0, colon);
    parts.numbers = text.substr(colon + 1);
    if (parts.numbers.find(':') != std::string_view::npos) {
        error = "series " + in_quotes(text) + ": a data type cannot hold ':'; one ':' stands between the type and its numbers";
        return false;
    }
    // The first '=' ends the name, so "=Q:5" has an empty name and is refused, as is "a=b=Q:5" for
    // the '=' left in its type.
    if (const std::size_t equals = parts.type.find('='); equals != std::string_view::npos) {
        parts.name = parts.type.substr(0, equals);
        parts.type = parts.type.substr(equals + 1);
        if (!is_series_name(parts.name)) {
            error = "series " + in_quotes(text) + ": a name holds letters, digits, '_', '-' and '.' only";
            return false;
        }
    }
    if (!type_is_valid(parts.type)) {
        error = "series " + in_quotes(text) + ": a data type cannot hold a comma, a quote or a line end";
        return false;
    }
    if (parts.type.find('=') != std::string_view::npos) {
        error = "series " + in_quotes(text) + ": a data type cannot hold '='; one '=' stands between a name and its type";
        return false;
    }
    if (trimmed(parts.numbers).empty()) {
        error = "series " + in_quotes(text) + " has no numbers after its ':'";
        return false;
    }
    return true;
}

// The numbers and ranges of `parts`, each item read before anything is
// added, so that a refused text leaves the list as it was; `count` the
// numbers they hold. `already`: the numbers of the list so far.
bool read_ranges(std::string_view text, std::string_view numbers, std::size_t already,
                 std::vector<std::pair<std::int32_t, std::int32_t>>& ranges, std::uint64_t& count, std::string& error) {
    // "1,4..6" gives the ranges 1..1 and 4..6 and a count of 4. After a trailing comma an empty
    // item is left, which read_number refuses.
    for (std::string_view rest = numbers;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        const std::size_t dots = item.find("..");
        std::int32_t first = 0;
        std::int32_t last = 0;
        const bool read = dots == std::string_view::npos
                              ? read_number(item, first) && read_number(item, last)
                              : read_number(item.substr(0, dots), first) && read_number(item.substr(dots + 2), last);
        if (!read) {
            error = "series " + in_quotes(text) + ": " + in_quotes(trimmed(item)) + " is not a number or a range A..B";
            return false;
        }
        if (last < first) {
            error = "series " + in_quotes(text) + ": the range " + in_quotes(trimmed(item)) + " ends below its start";
            return false;
        }
        // Taken in 64 bits, as the widest range holds 4,294,967,296 numbers, more than 32 bits can
        // count.
        count += static_cast<std::uint64_t>(static_cast<std::int64_t>(last) - first) + 1;
        // Checked at each item and before a range is expanded, so a huge range costs no memory and
        // `count` cannot run on to overflow.
        if (already + count > most_numbers) {
            error = "more than 10,000,000 numbers in one run";
            return false;
        }
        ranges.emplace_back(first, last);
        if (comma == std::string_view::npos) return true;
        rest = rest.substr(comma + 1);
    }
}

}  // namespace

std::string series_name(const series_list& list, std::size_t i) {
    const table_series& one = list.series[i];
    return one.name == no_name ? list.types[one.type] + ":" + std::to_string(one.number) : list.names[one.name];
}

// Whatever can refuse the text comes before the first change to the list, so a failed call leaves
// it as it was.
bool add_series(std::string_view text, series_list& list, std::string& error) {
    series_parts parts;
    if (!split_series(text, parts, error)) return false;
    if (trimmed(parts.numbers) == "*") {
        if (!parts.name.empty()) {
            error = "series " + in_quotes(text) + ": only a series of one number takes a name";
            return false;
        }
        table_series every;
        every.type = type_index(list, parts.type);
        // Taken before the entry is added, so it is that entry's own index. The indices ascend,
        // which place_every_number relies on.
        list.every_number.push_back(list.series.size());
        list.series.push_back(every);
        return true;
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    std::uint64_t count = 0;
    if (!read_ranges(text, parts.numbers, list.series.size(), ranges, count, error)) return false;
    // Goes by the numbers and not the items: "a=Q:5..5" may have a name, "a=Q:5,6" may not.
    if (!parts.name.empty() && count != 1) {
        error = "series " + in_quotes(text) + ": only a series of one number takes a name";
        return false;
    }
    table_series one;
    one.type = type_index(list, parts.type);
    if (!parts.name.empty()) {
        one.name = static_cast<std::uint32_t>(list.names.size());
        list.names.emplace_back(parts.name);
    }
    // A long range grows the list once; short ones as a vector grows.
    if (list.series.capacity() - list.series.size() < count) {
        // Reserving just what is needed would move the whole list for each short text. With 4
        // entries in a full capacity of 4, one more reserves 8, and 1000 more reserve 1004.
        list.series.reserve(std::max<std::size_t>(list.series.size() + count, 2 * list.series.capacity()));
    }
    for (const auto& [first, last] : ranges) {
        // The counter has 64 bits because a 32-bit one would overflow after a range that ends at
        // the largest number.
        for (std::int64_t number = first; number <= last; ++number) {
            one.number = static_cast<std::int32_t>(number);
            list.series.push_back(one);
        }
    }
    return true;
}

bool add_series_numbers(std::string_view type, std::span<const std::int32_t> numbers, series_list& list,
                        std::string& error) {
    // The type comes without its numbers here, so ':' and '=' have not been split off and are
    // refused outright.
    if (!type_is_valid(type) || type.find_first_of(":=") != std::string_view::npos) {
        error = "the data type " + in_quotes(type) + " cannot hold a colon, an '=', a comma, a quote or a line end";
        return false;
    }
    if (list.series.size() + numbers.size() > most_numbers) {
        error = "more than 10,000,000 numbers in one run";
        return false;
    }
    table_series one;
    // With no numbers the type is still entered, though no series uses it.
    one.type = type_index(list, type);
    list.series.reserve(list.series.size() + numbers.size());
    for (const std::int32_t number : numbers) {
        one.number = number;
        list.series.push_back(one);
    }
    return true;
}

bool add_series_file(std::string_view text, series_list& list, std::string& error) {
    std::size_t line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The line is cut off before it is looked at, so that skipping it below still moves on. A
        // last line without a line end is read too.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++line_number;
        // A line is what the same text is on the command line: only its
        // line end goes.
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view content = trimmed(line);
        // '#' opens a comment only as the first character that is not blank; further on it belongs
        // to the series. Skipped lines still count in line_number.
        if (content.empty() || content.front() == '#') continue;
        // Given `line` and not `content`, since leading blanks are part of the type. When a line
        // fails, the series of the lines before it stay in the list.
        if (!add_series(line, list, error)) {
            error = "line " + std::to_string(line_number) + ": " + error;
            return false;
        }
    }
    return true;
}

// Builds a new list in the given order: with Q:1, H:*, Q:2 and the numbers 3 and 7 for H, it
// becomes Q:1, H:3, H:7, Q:2. A type without numbers drops out, which may leave the list empty.
bool place_every_number(series_list& list,
                          const std::function<std::vector<std::int32_t>(const std::string& type)>& numbers_of,
                          std::string& error) {
    if (list.every_number.empty()) return true;
    std::vector<table_series> resolved;
    std::size_t next = 0;  // of list.every_number
    for (std::size_t i = 0; i < list.series.size(); ++i) {
        // One pass is enough because every_number ascends: `next` is the first placeholder not yet
        // reached.
        if (next == list.every_number.size() || list.every_number[next] != i) {
            resolved.push_back(list.series[i]);
            continue;
        }
        ++next;
        table_series one = list.series[i];
        const std::vector<std::int32_t> numbers = numbers_of(list.types[one.type]);
        // Adds up what is placed, these numbers and the entries still to come, a later placeholder
        // counting as one until its turn. In the example above that is 1 + 2 + 1 = 4.
        if (resolved.size() + numbers.size() + (list.series.size() - i - 1) > most_numbers) {
            error = list.types[one.type] + ":* holds more than 10,000,000 numbers with the other series";
            return false;
        }
        for (const std::int32_t number : numbers) {
            one.number = number;
            resolved.push_back(one);
        }
    }
    // Replaced only now, so a refusal above leaves the series and their placeholders untouched.
    list.series = std::move(resolved);
    // The old indices mean nothing in the new list; with none left, a second call does nothing.
    list.every_number.clear();
    return true;
}

// Compares given names byte by byte, so "a" and "A" differ. Series without a name are not looked
// at, and the same type and number may occur twice.
bool names_are_unique(const series_list& list, std::string& error) {
    std::unordered_map<std::string_view, std::size_t> seen;
    for (const std::string& name : list.names) {
        if (!seen.emplace(name, 0).second) {
            error = "two series are named " + in_quotes(name);
            return false;
        }
    }
    return true;
}

}  // namespace korlix
