#include "table/scan/source_scan.hpp"

#include <algorithm>
#include <bit>
#include <string_view>

#include "platform/large_block.hpp"
#include "platform/open_files.hpp"
#include "table/run/files.hpp"

namespace korlix {

namespace {

// A record of the second part, kept while the first part's go to the sink:
// its label by index, its value as the digits of a plain decimal (which is
// written from its digits alike) or as a double's bits.
struct kept_record {
    std::uint32_t series;
    std::uint32_t label;
    std::uint32_t value_low;
    std::uint32_t value_high;
    std::uint8_t decimals;
    std::uint8_t flags;
};

enum kept_flags : std::uint8_t { has_value = 1, plain = 2, negative = 4 };

struct kept_label {
    std::string text;
    std::uint64_t label_pairs;
    bool date_label;
};

// Records are kept in blocks of this many, a large page's worth, each taken
// when the one before is full: they never move.
constexpr std::size_t records_per_block = (std::size_t{2} << 20) / sizeof(kept_record);

struct kept_records {
    std::vector<large_block> blocks;
    std::size_t count = 0;
    std::vector<kept_label> labels;
    std::size_t label_bytes = 0;
    std::size_t most_bytes = 0;
    std::uint64_t part_size = 0;           // the second part's size when the scan began
    std::uint64_t part_read = 0;           // bytes of it read so far
    const std::atomic<bool>* needless = nullptr;
    bool refused = false;
};

kept_record& kept_record_at(const kept_records& kept, std::size_t k) {
    return reinterpret_cast<kept_record*>(kept.blocks[k / records_per_block].get())[k % records_per_block];
}

// Past this much of its part, the records kept so far tell whether the
// part's would stay within the limit.
constexpr std::uint64_t least_read_to_judge = 1u << 20;

std::size_t kept_bytes(const kept_records& kept, std::size_t records) {
    return records * sizeof(kept_record) + kept.label_bytes;
}

// Records are judged this many at a time.
constexpr std::size_t records_judged_at_once = 1024;

// False when the records would grow past their limit: judged from the
// share of the part read so far, so that a run that writes much gives up
// the second part early, and from what is kept.
bool may_keep_more(const kept_records& kept) {
    const std::size_t now = kept_bytes(kept, kept.count);
    if (kept.part_read >= least_read_to_judge && kept.part_read < kept.part_size &&
        static_cast<double>(now) * static_cast<double>(kept.part_size) / static_cast<double>(kept.part_read) >
            static_cast<double>(kept.most_bytes)) {
        return false;
    }
    return kept_bytes(kept, kept.count + records_judged_at_once) <= kept.most_bytes;
}

bool keep_record(void* context, const scan_record& record) {
    auto& kept = *static_cast<kept_records*>(context);
    if (kept.labels.empty() || record.label_pairs != kept.labels.back().label_pairs) {
        kept.labels.push_back(kept_label{std::string(record.label), record.label_pairs, record.date_label});
        kept.label_bytes += sizeof(kept_label) + record.label.size();
    }
    if (kept.count % records_judged_at_once == 0 &&
        (!may_keep_more(kept) || kept.needless->load(std::memory_order_relaxed))) {
        kept.refused = true;
        return false;
    }
    const auto value = record.plain ? static_cast<std::uint64_t>(record.decimal.digits)
                                    : std::bit_cast<std::uint64_t>(record.other_value);
    if (kept.count % records_per_block == 0) kept.blocks.push_back(take_large_block(records_per_block * sizeof(kept_record)));
    kept_record_at(kept, kept.count++) = kept_record{
        record.series, static_cast<std::uint32_t>(kept.labels.size() - 1), static_cast<std::uint32_t>(value),
        static_cast<std::uint32_t>(value >> 32), static_cast<std::uint8_t>(record.plain ? record.decimal.decimals : 0),
        static_cast<std::uint8_t>((record.has_value ? has_value : 0) | (record.plain ? plain : 0) |
                                  (record.plain && record.decimal.negative ? negative : 0))};
    return true;
}

struct counted_part {
    byte_source source;
    kept_records* kept;
};

std::size_t read_counted_part(void* context, char* into, std::size_t most) {
    auto& part = *static_cast<counted_part*>(context);
    const std::size_t got = part.source.read(part.source.context, into, most);
    part.kept->part_read += got;
    return got;
}

// The second part's bytes while the first part may still want them: none
// once it does not (it ended before the split), so that the second part's
// scan ends there.
struct wanted_part {
    byte_source source;
    const std::atomic<bool>* needless;
};

std::size_t read_wanted_part(void* context, char* into, std::size_t most) {
    auto& part = *static_cast<wanted_part*>(context);
    if (part.needless->load(std::memory_order_relaxed)) return 0;
    return part.source.read(part.source.context, into, most);
}

// Hands the kept records to `sink`, their label pairs counted on from the
// first part's.
void hand_on(const kept_records& kept, std::uint64_t first_pairs, record_sink sink) {
    for (std::size_t k = 0; k < kept.count; ++k) {
        const kept_record& one = kept_record_at(kept, k);
        const kept_label& label = kept.labels[one.label];
        const std::uint64_t value = std::uint64_t{one.value_high} << 32 | one.value_low;
        scan_record record{one.series, label.text, first_pairs + label.label_pairs, label.date_label,
                           (one.flags & has_value) != 0, (one.flags & plain) != 0, {}, 0};
        if (record.plain) {
            record.decimal.digits = static_cast<std::int64_t>(value);
            record.decimal.decimals = one.decimals;
            record.decimal.negative = (one.flags & negative) != 0;
        } else {
            record.other_value = std::bit_cast<double>(value);
        }
        if (!sink.take(sink.context, record)) return;
    }
}

}  // namespace

scan_outcome scan_source(std::FILE* source, const std::string& argument, std::span<const wanted_series> wanted,
                         record_sink sink, scan_split_settings settings, const part_output* parts) {
    source_reading reading;
    const byte_source bytes = start_source_reading(reading, source);
    many_series_plan plan = plan_series(wanted, filter_memory::given);
    const simd_level level = best_simd_level();
    // The filters of both parts' scans (megabytes with many numbers) in
    // one block, which each scan fills as it starts: the second part's is
    // never touched when the file is read in one pass.
    const std::size_t filter_words = plan.filter_word_count;
    const large_block filters = take_large_block(2 * filter_words * sizeof(std::uint64_t));
    const std::span<std::uint64_t> first_filter(reinterpret_cast<std::uint64_t*>(filters.get()), filter_words);
    const std::span<std::uint64_t> later_filter(first_filter.data() + filter_words, filter_words);
    // The second part's own scratch; the plan itself is only read.
    std::vector<group_state> later_states(plan.states.size());
    std::vector<std::uint64_t> later_found(plan.found.size());
    kept_records kept;
    owned_file scratch;  // the second part's output, when it writes its own
    second_part_work second;
    second.read = [&](byte_source part, std::uint64_t size, std::int64_t width) {
        if (parts != nullptr) scratch = open_scratch_file();
        if (scratch != nullptr) {
            wanted_part wanted{part, &second.needless};
            scan_transient_part(byte_source{read_wanted_part, &wanted}, width, plan.plan(),
                                scan_scratch{later_states, later_found, later_filter}, parts->begin_part(scratch.get()),
                                level);
            const bool written = parts->end_part() && std::fflush(scratch.get()) == 0 && std::ferror(scratch.get()) == 0;
            if (written) return true;
            // Out of room, perhaps: the first part reads on alone.
            scratch.reset();
            return false;
        }
        kept.most_bytes = settings.most_second_part_bytes;
        kept.part_size = size;
        kept.needless = &second.needless;
        counted_part counted{part, &kept};
        scan_transient_part(byte_source{read_counted_part, &counted}, width, plan.plan(),
                            scan_scratch{later_states, later_found, later_filter}, record_sink{keep_record, &kept},
                            level);
        if (!kept.refused) return true;
        kept = kept_records();
        return false;
    };
    std::uint64_t first_pairs = 0;
    const part_reading how = read_in_two_parts(
        source, argument, bytes, reading.progress, settings.least_size,
        [&](byte_source first) {
            first_pairs = scan_transient(first, plan.plan(), scan_scratch{plan.states, plan.found, first_filter}, sink, level);
        },
        second);
    const bool two_parts = how == part_reading::two_parts;
    if (two_parts && scratch != nullptr) {
        std::rewind(scratch.get());
        parts->append_part(scratch.get());
    } else if (two_parts) {
        hand_on(kept, first_pairs, sink);
    }
    end_source_reading(reading);
    scan_outcome outcome{std::vector<bool>(wanted.size()), std::vector<std::uint64_t>(wanted.size()), how};
    for (std::size_t g = 0; g < plan.groups.size(); ++g) {
        const series_group& group = plan.groups[g];
        for (std::uint32_t e = group.first_entry; e < group.first_entry + group.entry_count; ++e) {
            const std::uint32_t series = plan.entries[e].series;
            outcome.type_blocks[series] = plan.states[g].blocks + (two_parts ? later_states[g].blocks : 0);
            outcome.has_record[series] = plan.found[series] != 0 || (two_parts && later_found[series] != 0);
        }
    }
    return outcome;
}

}  // namespace korlix
