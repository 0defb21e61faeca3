// The transient-file scan: one pass that follows the date or time label,
// finds the wanted number in the blocks of the wanted data type and hands
// one CSV record per such block to a sink.
#pragma once

#include <cstdint>
#include <string_view>

#include "extract/line_reader.hpp"

namespace korlix {

// Where the records go: `write` takes one whole record, line end included,
// and returns false when it could not be written; the scan then stops.
struct record_sink {
    bool (*write)(void* context, std::string_view record);
    void* context;
};

void scan_transient(byte_source transient, record_sink csv, std::string_view type, std::int32_t wanted) noexcept;

}  // namespace korlix
