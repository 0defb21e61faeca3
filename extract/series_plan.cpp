#include "extract/series_plan.hpp"

#include <algorithm>
#include <bit>

#include "extract/number_rules.hpp"
#include "extract/transient_format.hpp"

namespace korlix {

std::string_view type_key(std::string_view type) noexcept { return text_of(type.substr(0, data_type_chars)); }

bool needs_own_state(std::string_view type) noexcept {
    const std::string_view key = type_key(type);
    if (key.empty()) return true;
    const char first = key.front();
    return is_white_space(first) || first == '+' || first == '-' || is_digit(first);
}

void plan_one_series(one_series_plan& storage, wanted_series series) noexcept {
    storage.group = series_group{series.type, needs_own_state(series.type), 0, 1, 1, 0, 0, 0, 0};
    storage.entry = plan_entry{series.number, 0};
    storage.state = group_state{};
    storage.found = 0;
}

namespace {

// About 1024 bits per number (8 KiB at the least, 16 MiB at the most):
// a field hits the filter falsely about once in 1000, and a data line with a
// hit is read line by line.
std::uint32_t filter_bits_log2(std::size_t numbers) noexcept {
    const std::size_t bits = std::bit_ceil(std::max<std::size_t>(numbers * 1024, std::size_t{1} << 16));
    return static_cast<std::uint32_t>(std::min(std::countr_zero(bits), 27));
}

}  // namespace

many_series_plan plan_series(std::span<const wanted_series> series, filter_memory filters) {
    many_series_plan made;
    // Shared groups by key, in order of first appearance; each series of a
    // type that needs its own state is a group by itself.
    std::vector<std::vector<plan_entry>> members;
    std::vector<std::size_t> shared;  // the shared groups; there are few data types
    for (std::uint32_t i = 0; i < series.size(); ++i) {
        const wanted_series& one = series[i];
        const bool own = needs_own_state(one.type);
        std::size_t group = made.groups.size();
        if (!own) {
            for (const std::size_t g : shared) {
                if (type_key(made.groups[g].type) == type_key(one.type)) group = g;
            }
            if (group == made.groups.size()) shared.push_back(group);
        }
        if (group == made.groups.size()) {
            made.groups.push_back(series_group{one.type, own, 0, 0, 0, 0, 0, 0, 0});
            members.emplace_back();
        }
        members[group].push_back(plan_entry{one.number, i});
    }
    std::size_t filter_words = 0;
    for (std::size_t g = 0; g < made.groups.size(); ++g) {
        std::vector<plan_entry>& entries = members[g];
        const auto before = [](const plan_entry& a, const plan_entry& b) {
            return a.number != b.number ? a.number < b.number : a.series < b.series;
        };
        // Lists of many series mostly come in order already (a range).
        if (!std::is_sorted(entries.begin(), entries.end(), before)) std::sort(entries.begin(), entries.end(), before);
        series_group& group = made.groups[g];
        group.first_entry = static_cast<std::uint32_t>(made.entries.size());
        group.entry_count = static_cast<std::uint32_t>(entries.size());
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (e == 0 || entries[e].number != entries[e - 1].number) ++group.distinct_numbers;
        }
        if (group.distinct_numbers > 1) {
            group.filter_bits_log2 = filter_bits_log2(group.distinct_numbers);
            group.first_filter_word = static_cast<std::uint32_t>(filter_words);
            filter_words += (std::size_t{1} << group.filter_bits_log2) / 64;
        }
        made.entries.insert(made.entries.end(), entries.begin(), entries.end());
        const std::uint64_t span =
            entries.empty() ? 0 : static_cast<std::uint64_t>(std::int64_t{entries.back().number} - entries.front().number) + 1;
        if (group.distinct_numbers > 1 && span <= std::uint64_t{4} * group.distinct_numbers) {
            group.dense = true;
            group.lowest = entries.front().number;
            group.span = static_cast<std::uint32_t>(span);
            group.first_slot = static_cast<std::uint32_t>(made.number_slots.size());
            made.number_slots.resize(made.number_slots.size() + span, 0);
            for (std::uint32_t e = group.first_entry + group.entry_count; e-- > group.first_entry;) {
                // The first entry of each number: the scan goes on from it.
                made.number_slots[group.first_slot + static_cast<std::uint32_t>(made.entries[e].number - group.lowest)] = e + 1;
            }
        } else if (group.distinct_numbers > 1) {
            // At most half full: a search ends at an empty slot soon.
            group.slots_log2 = static_cast<std::uint32_t>(std::countr_zero(std::bit_ceil(group.distinct_numbers * std::size_t{2})));
            group.first_slot = static_cast<std::uint32_t>(made.number_slots.size());
            made.number_slots.resize(made.number_slots.size() + (std::size_t{1} << group.slots_log2), 0);
            const std::uint32_t mask = (std::uint32_t{1} << group.slots_log2) - 1;
            for (std::uint32_t e = group.first_entry; e < group.first_entry + group.entry_count; ++e) {
                if (e != group.first_entry && made.entries[e].number == made.entries[e - 1].number) continue;
                std::uint32_t slot = number_slot(made.entries[e].number, group.slots_log2);
                while (made.number_slots[group.first_slot + slot] != 0) slot = (slot + 1) & mask;
                made.number_slots[group.first_slot + slot] = e + 1;
            }
        }
    }
    made.states.resize(made.groups.size());
    made.found.resize(series.size());
    made.filter_word_count = filter_words;
    if (filters == filter_memory::in_plan) made.filter_words.resize(filter_words);
    return made;
}

}  // namespace korlix
