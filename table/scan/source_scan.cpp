#include "table/scan/source_scan.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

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

// A step's text in full; the label is its first `label_size` characters.
struct kept_label {
    std::string step_text;
    std::size_t label_size;
    std::uint64_t label_pairs;
    bool date_label;
};

// Records are kept in blocks of this many, a large page's worth, each taken
// when the one before is full: they never move.
constexpr std::size_t records_per_block = (std::size_t{2} << 20) / sizeof(kept_record);

// A piece of the second part: its records and labels among those kept, and
// the label pairs it read.
struct kept_piece {
    std::size_t first_record = 0;
    std::size_t records = 0;
    std::uint64_t label_pairs = 0;
};

// The records of the second part's pieces, in the order the pieces are read
// (the file's last first), each piece's in file order.
struct kept_records {
    std::vector<large_block> blocks;
    std::size_t count = 0;
    std::vector<kept_label> labels;
    std::size_t piece_labels = 0;          // where the labels of the piece being read begin
    std::size_t label_bytes = 0;
    std::size_t most_bytes = 0;
    std::vector<kept_piece> pieces;
    std::size_t piece_bytes_before = 0;    // kept by the pieces before the one being read
    std::uint64_t part_size = 0;           // the piece's size when its scan began
    std::uint64_t part_read = 0;           // bytes of it read so far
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
    const std::size_t piece_now = now - kept.piece_bytes_before;
    if (kept.part_read >= least_read_to_judge && kept.part_read < kept.part_size &&
        static_cast<double>(kept.piece_bytes_before) +
                static_cast<double>(piece_now) * static_cast<double>(kept.part_size) / static_cast<double>(kept.part_read) >
            static_cast<double>(kept.most_bytes)) {
        return false;
    }
    return kept_bytes(kept, kept.count + records_judged_at_once) <= kept.most_bytes;
}

bool keep_record(void* context, const scan_record& record) {
    auto& kept = *static_cast<kept_records*>(context);
    if (kept.labels.size() == kept.piece_labels || record.label_pairs != kept.labels.back().label_pairs) {
        kept.labels.push_back(
            kept_label{std::string(step_text(record)), record.label.size(), record.label_pairs, record.date_label});
        kept.label_bytes += sizeof(kept_label) + record.step_size;
    }
    if (kept.count % records_judged_at_once == 0 && !may_keep_more(kept)) {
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

// Hands a piece's records to `sink`; false when it refused one.
bool hand_on_piece(const kept_records& kept, const kept_piece& piece, std::uint64_t first_pairs, record_sink sink) {
    for (std::size_t k = piece.first_record; k < piece.first_record + piece.records; ++k) {
        const kept_record& one = kept_record_at(kept, k);
        const kept_label& label = kept.labels[one.label];
        const std::uint64_t value = std::uint64_t{one.value_high} << 32 | one.value_low;
        scan_record record{one.series, static_cast<std::uint32_t>(label.step_text.size()),
                           std::string_view(label.step_text).substr(0, label.label_size), first_pairs + label.label_pairs,
                           label.date_label, (one.flags & has_value) != 0, (one.flags & plain) != 0, {}, 0};
        if (record.plain) {
            record.decimal.digits = static_cast<std::int64_t>(value);
            record.decimal.decimals = one.decimals;
            record.decimal.negative = (one.flags & negative) != 0;
        } else {
            record.other_value = std::bit_cast<double>(value);
        }
        if (!sink.take(sink.context, record)) return false;
    }
    return true;
}

// Hands the kept records to `sink`, piece by piece in the file's order,
// their label pairs counted on from the first part's and the pieces'
// before.
void hand_on(const kept_records& kept, std::uint64_t first_pairs, record_sink sink) {
    std::uint64_t pairs_before = first_pairs;
    for (auto piece = kept.pieces.rbegin(); piece != kept.pieces.rend(); ++piece) {
        if (!hand_on_piece(kept, *piece, pairs_before, sink)) return;
        pairs_before += piece->label_pairs;
    }
}

}  // namespace

// A helper's own scratch, which each of its pieces' scans begins afresh.
struct helper_scratch {
    std::vector<group_state> states;
    std::vector<std::uint64_t> found;
    std::span<std::uint64_t> filter;
};

// What a piece's scan found, kept until it is known which pieces are used
// (those from the first kept on), and its rows when it wrote its own into a
// scratch file.
struct piece_outcome {
    std::uint64_t start = 0;
    std::vector<std::uint64_t> blocks;  // per group
    std::vector<bool> found;            // per series: whether it had a record
    fortran_values fortran;
    owned_file scratch;
    std::size_t output = 0;  // the piece's number for the output (part_output)
};

// What a scan holds while it lasts; it does not move, as the helpers' work
// refers to it.
struct scan_state {
    source_reading reading;
    byte_source bytes{};
    std::size_t wanted = 0;
    scan_split_settings settings;
    const part_output* parts = nullptr;
    many_series_plan plan;
    simd_level level = simd_level::portable;
    large_block filters;
    std::span<std::uint64_t> first_filter;
    std::vector<helper_scratch> helpers;
    // Values in Fortran's forms of the first part.
    fortran_values first_fortran;
    kept_records kept;
    // What the pieces found, and (when they write their own output) their
    // scratch files; whether they do is settled by the first.
    std::mutex mutex;
    std::vector<piece_outcome> outcomes;
    std::size_t outputs = 0;           // pieces' outputs begun
    std::size_t pieces_in_memory = 0;  // written by an output in memory
    bool own_output = false;
    second_part_work second;
    two_part_reading two_parts;  // last: ends (its threads joined) before the rest
    bool ended = false;          // the source's reading, and its progress line
};

namespace {

// What the helpers' filters may take together, past one helper's.
constexpr std::size_t helpers_filter_budget = 64u << 20;

fortran_values piece_fortran(const scan_state& scan) {
    fortran_values fortran;
    fortran.read_whole = scan.settings.fortran_whole;
    return fortran;
}

scan_scratch helper_scan_scratch(helper_scratch& helper, fortran_values& fortran) {
    return scan_scratch{helper.states, helper.found, helper.filter, &fortran};
}

// Keeps what the piece at `place` found, with its scratch file when it has
// one.
void add_piece_outcome(scan_state& scan, piece_place place, const fortran_values& fortran, owned_file scratch = {},
                       std::size_t output = 0) {
    const helper_scratch& helper = scan.helpers[place.helper];
    piece_outcome outcome{place.start, {}, {}, fortran, std::move(scratch), output};
    outcome.blocks.reserve(helper.states.size());
    for (const group_state& state : helper.states) outcome.blocks.push_back(state.blocks);
    outcome.found.resize(helper.found.size());
    for (std::size_t k = 0; k < helper.found.size(); ++k) outcome.found[k] = helper.found[k] != 0;
    const std::lock_guard lock(scan.mutex);
    scan.outcomes.push_back(std::move(outcome));
}

// A piece into its own scratch file: false when its output failed.
bool write_piece(scan_state& scan, byte_source piece, piece_place place, std::int64_t width, owned_file scratch) {
    std::size_t output = 0;
    {
        const std::lock_guard lock(scan.mutex);
        output = scan.outputs++;
    }
    fortran_values fortran = piece_fortran(scan);
    scan_transient_part(piece, width, scan.plan.plan(), helper_scan_scratch(scan.helpers[place.helper], fortran),
                        scan.parts->begin_part(scratch.get(), place.helper), scan.level);
    // Out of room, perhaps: the first part reads on.
    if (!scan.parts->end_part(place.helper, output) || std::fflush(scratch.get()) != 0 ||
        std::ferror(scratch.get()) != 0) {
        return false;
    }
    add_piece_outcome(scan, place, fortran, std::move(scratch), output);
    return true;
}

// A piece into an output in memory (one helper's): false when it failed
// (out of memory, perhaps).
bool write_piece_in_memory(scan_state& scan, byte_source piece, piece_place place, std::int64_t width) {
    fortran_values fortran = piece_fortran(scan);
    scan_transient_part(piece, width, scan.plan.plan(), helper_scan_scratch(scan.helpers[place.helper], fortran),
                        scan.parts->begin_part(nullptr, place.helper), scan.level);
    if (!scan.parts->end_part(place.helper, scan.pieces_in_memory)) return false;
    ++scan.pieces_in_memory;
    add_piece_outcome(scan, place, fortran);
    return true;
}

// A piece's records kept (one helper's): false when they would pass their
// limit.
bool keep_piece(scan_state& scan, byte_source piece, piece_place place, std::uint64_t size, std::int64_t width) {
    fortran_values fortran = piece_fortran(scan);
    kept_records& kept = scan.kept;
    kept.most_bytes = scan.settings.most_second_part_bytes;
    kept.part_size = size;
    kept.part_read = 0;
    kept.refused = false;
    kept.piece_labels = kept.labels.size();
    kept.piece_bytes_before = kept_bytes(kept, kept.count);
    const std::size_t label_bytes_before = kept.label_bytes;
    kept_piece read{kept.count, 0, 0};
    counted_part counted{piece, &kept};
    read.label_pairs = scan_transient_part(byte_source{read_counted_part, &counted}, width, scan.plan.plan(),
                                           helper_scan_scratch(scan.helpers[place.helper], fortran),
                                           record_sink{keep_record, &kept}, scan.level);
    if (kept.refused) {
        // The pieces before stay kept.
        kept.count = read.first_record;
        kept.labels.resize(kept.piece_labels);
        kept.label_bytes = label_bytes_before;
        return false;
    }
    read.records = kept.count - read.first_record;
    kept.pieces.push_back(read);
    add_piece_outcome(scan, place, fortran);
    return true;
}

void end_reading(scan_state& scan) {
    if (!scan.ended) end_source_reading(scan.reading);
    scan.ended = true;
}

}  // namespace

started_scan::started_scan() = default;

started_scan::~started_scan() {
    if (state != nullptr) end_reading(*state);
}

void begin_scan(started_scan& scan, std::FILE* source, const std::string& argument,
                std::span<const wanted_series> wanted, scan_split_settings settings, const part_output* parts,
                progress_report report) {
    scan.state = std::make_unique<scan_state>();
    scan_state& s = *scan.state;
    s.bytes = start_source_reading(s.reading, source, report);
    s.wanted = wanted.size();
    s.settings = settings;
    s.parts = parts;
    s.plan = plan_series(wanted, filter_memory::given);
    s.level = best_simd_level();
    s.first_fortran.read_whole = settings.fortran_whole;
    // Pieces that write their own rows into scratch files are taken by as
    // many helpers as the output takes at once; the others (records kept,
    // an output in memory) by one, one piece after the other.
    // Each helper's scan has filters of its own (8 MiB for 50,000 numbers
    // of a type): the helpers' together stay within a budget.
    const std::size_t filter_words = s.plan.filter_word_count;
    const std::size_t filter_bytes = filter_words * sizeof(std::uint64_t);
    std::size_t helpers =
        parts != nullptr && !parts->in_memory
            ? std::max<std::size_t>(1, std::min<std::size_t>(std::max(settings.threads, 2u) - 1, parts->most_helpers))
            : 1;
    if (filter_bytes != 0) helpers = std::clamp<std::size_t>(helpers_filter_budget / filter_bytes, 1, helpers);
    // The filters of every scan in one block, which each scan fills as it
    // starts: the helpers' are never touched when the file is read in one
    // pass.
    s.filters = take_large_block((1 + helpers) * filter_words * sizeof(std::uint64_t));
    s.first_filter = std::span<std::uint64_t>(reinterpret_cast<std::uint64_t*>(s.filters.get()), filter_words);
    s.helpers.resize(helpers);
    for (std::size_t h = 0; h < helpers; ++h) {
        s.helpers[h].states.resize(s.plan.states.size());
        s.helpers[h].found.resize(s.plan.found.size());
        s.helpers[h].filter = std::span<std::uint64_t>(s.first_filter.data() + (1 + h) * filter_words, filter_words);
    }
    s.own_output = parts != nullptr;
    s.second.read = [&s, helpers](byte_source piece, piece_place place, std::uint64_t size, std::int64_t width) {
        if (s.own_output && s.parts->in_memory) return write_piece_in_memory(s, piece, place, width);
        if (s.own_output) {
            if (owned_file scratch = open_scratch_file()) return write_piece(s, piece, place, width, std::move(scratch));
            // No scratch file: one helper keeps the records instead, unless
            // pieces wrote their own already.
            if (helpers > 1 || !s.outcomes.empty()) return false;
            s.own_output = false;
        }
        return keep_piece(s, piece, place, size, width);
    };
    begin_two_parts(s.two_parts, source, argument,
                    part_sizes{settings.least_size, settings.least_piece,
                               settings.threads < 2 ? 1u : static_cast<unsigned>(helpers + 1)},
                    s.second);
}

scan_outcome finish_scan(started_scan& scan, record_sink sink) {
    scan_state& s = *scan.state;
    std::uint64_t first_pairs = 0;
    const part_reading how = read_first_part(s.two_parts, s.bytes, s.reading.progress, [&](byte_source first) {
        first_pairs = scan_transient(first, s.plan.plan(), scan_scratch{s.plan.states, s.plan.found, s.first_filter, &s.first_fortran}, sink,
                                     s.level);
    });
    const bool two_parts = how == part_reading::two_parts;
    // The pieces used, in the file's order: from the first kept on.
    std::sort(s.outcomes.begin(), s.outcomes.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    const std::uint64_t first_kept = first_kept_piece(s.two_parts);
    const auto used = std::find_if(s.outcomes.begin(), s.outcomes.end(),
                                   [&](const piece_outcome& piece) { return piece.start >= first_kept; });
    if (two_parts && s.pieces_in_memory != 0) {
        for (std::size_t k = 0; k < s.pieces_in_memory; ++k) s.parts->append_part(nullptr, k);
    } else if (two_parts && s.own_output) {
        for (auto piece = used; piece != s.outcomes.end(); ++piece) {
            std::rewind(piece->scratch.get());
            s.parts->append_part(piece->scratch.get(), piece->output);
        }
    } else if (two_parts) {
        hand_on(s.kept, first_pairs, sink);
    }
    end_reading(s);
    const std::size_t pieces = two_parts ? static_cast<std::size_t>(s.outcomes.end() - used) : 0;
    scan_outcome outcome{std::vector<bool>(s.wanted), std::vector<std::uint64_t>(s.wanted), how, pieces,
                         s.reading.progress.stopped, s.first_fortran, s.reading.failure};
    std::vector<std::uint64_t> later_blocks(s.plan.groups.size(), 0);
    std::vector<bool> later_found(s.wanted, false);
    if (two_parts) {
        for (auto piece = used; piece != s.outcomes.end(); ++piece) {
            add_fortran_values(outcome.fortran, piece->fortran);
            for (std::size_t g = 0; g < later_blocks.size(); ++g) later_blocks[g] += piece->blocks[g];
            for (std::size_t k = 0; k < piece->found.size(); ++k) later_found[k] = later_found[k] || piece->found[k];
        }
    }
    for (std::size_t g = 0; g < s.plan.groups.size(); ++g) {
        const series_group& group = s.plan.groups[g];
        for (std::uint32_t e = group.first_entry; e < group.first_entry + group.entry_count; ++e) {
            const std::uint32_t series = s.plan.entries[e].series;
            outcome.type_blocks[series] = s.plan.states[g].blocks + later_blocks[g];
            outcome.has_record[series] = s.plan.found[series] != 0 || later_found[series];
        }
    }
    return outcome;
}

scan_outcome scan_source(std::FILE* source, const std::string& argument, std::span<const wanted_series> wanted,
                         record_sink sink, scan_split_settings settings, const part_output* parts,
                         progress_report report) {
    started_scan scan;
    begin_scan(scan, source, argument, wanted, settings, parts, report);
    return finish_scan(scan, sink);
}

}  // namespace korlix
