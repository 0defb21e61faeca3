// What every call of the C API shares: its status, the calling thread's
// last failure, the messages the call's parts say, and the handles' tags.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "capi/korlix.h"
#include "platform/open_files.hpp"
#include "table/run/messages.hpp"

namespace korlix::api {

// Sets the calling thread's last failure ("" after a success), and errno's
// number for it (0 for none).
void set_last_error(std::string_view text, int error_number = 0);
const char* last_error() noexcept;
int last_errno() noexcept;

// A refusal of the call itself (a null pointer, text that is no UTF-8).
// The runs' statuses are the library's.
static_assert(table_done == KORLIX_OK && table_file_failed == KORLIX_FILE_FAILED && table_usage == KORLIX_BAD_REQUEST &&
              table_stopped == KORLIX_STOPPED && table_no_data == KORLIX_NO_DATA);

struct refusal {
    int status;
    std::string message;
};

// The size of the first release's korlix_observation and korlix_type_summary:
// the smallest a caller's struct may be.
constexpr std::size_t first_observation_size = sizeof(korlix_observation);
constexpr std::size_t first_type_summary_size = sizeof(korlix_type_summary);

// Refuses a struct of `size` bytes: smaller than the first release's, or
// larger than this library's (a newer header's, with fields it would pass
// over).
inline void check_struct_size(std::size_t size, std::size_t first, std::size_t known, std::string_view name) {
    if (size < first || size > known) {
        throw refusal{KORLIX_BAD_REQUEST, std::string(name) + " of " + std::to_string(size) + " bytes: this library " +
                                              "takes " + std::to_string(first) + " to " + std::to_string(known)};
    }
}

// Runs `body(messages)`, which returns a status (the programs' exit
// statuses, KORLIX_STOPPED) or throws a refusal, as one call of the
// library: its run says what it says into `messages` (its warnings; see
// call_run), a failure leaves its last message as the thread's last error,
// and no exception leaves it.
template <class Body>
int call(Body&& body) noexcept {
    try {
        set_last_error({});
        forget_failure();
        std::vector<std::string> messages;
        const int status = body(messages);
        if (status != KORLIX_OK) {
            set_last_error(status == KORLIX_STOPPED ? std::string_view("stopped by the progress callback")
                           : messages.empty() ? std::string_view("failed")
                                              : std::string_view(messages.back()),
                           status == KORLIX_FILE_FAILED ? failure_errno() : 0);
        }
        return status;
    } catch (const refusal& refused) {
        set_last_error(refused.message);
        return refused.status;
    } catch (const std::bad_alloc&) {
        set_last_error("out of memory");
        return KORLIX_NO_MEMORY;
    } catch (const std::exception& error) {
        set_last_error(error.what());
        return KORLIX_FILE_FAILED;
    } catch (...) {
        set_last_error("failed");
        return KORLIX_FILE_FAILED;
    }
}

// Refusals of a call's arguments (KORLIX_BAD_REQUEST), named by `what`.
void require(const void* pointer, std::string_view what);
// A text given: not null, UTF-8.
std::string_view given_text(const char* text, std::string_view what);

// Each handle begins with its kind's tag, cleared when it is freed.
inline constexpr std::uint32_t request_tag = 0x6b72'7131;       // "kRq1"
inline constexpr std::uint32_t table_tag = 0x6b54'6231;         // "kTb1"
inline constexpr std::uint32_t summary_tag = 0x6b53'6d31;       // "kSm1"
inline constexpr std::uint32_t observations_tag = 0x6b4f'6231;  // "kOb1"

template <class Handle>
bool is_live(const Handle* handle, std::uint32_t tag) noexcept {
    return handle != nullptr && handle->tag == tag;
}

// Frees `*handle` when it is live, and sets it to null; nothing for null.
template <class Handle>
void free_handle(Handle** handle, std::uint32_t tag) noexcept {
    if (handle == nullptr || *handle == nullptr) return;
    if ((*handle)->tag == tag) {
        (*handle)->tag = 0;
        delete *handle;
    }
    *handle = nullptr;
}

// The warning of `index` among `lines`; null past them.
inline const char* warning_at(const std::vector<std::string>& lines, std::size_t index) noexcept {
    return index < lines.size() ? lines[index].c_str() : nullptr;
}

}  // namespace korlix::api
