/*
 * Keeps each thread's last error text and errno number for the C functions at the end to hand out,
 * and checks call arguments by throwing a refusal, which call() turns into a status.
 */
#include "capi/call.hpp"

#include "platform/code_page.hpp"

namespace korlix::api {

namespace {

struct last_failure {
    std::string text;
    int error_number = 0;
};

last_failure& thread_last_failure() {
    thread_local last_failure failure;
    return failure;
}

}  // namespace

void set_last_error(std::string_view text, int error_number) {
    // Copied, since the text may belong to messages or an exception that end with the call.
    thread_last_failure().text.assign(text);
    thread_last_failure().error_number = error_number;
}

// Points into the stored string, so the thread's next set_last_error may invalidate it.
const char* last_error() noexcept { return thread_last_failure().text.c_str(); }

int last_errno() noexcept { return thread_last_failure().error_number; }

void require(const void* pointer, std::string_view what) {
    if (pointer == nullptr) throw refusal{KORLIX_BAD_REQUEST, std::string(what) + " is missing (a null pointer)"};
}

std::string_view given_text(const char* text, std::string_view what) {
    // Must come first: building the view reads up to the terminating NUL. The view returned
    // borrows the caller's memory.
    require(text, what);
    const std::string_view view(text);
    if (!is_valid_utf8(view)) throw refusal{KORLIX_BAD_REQUEST, std::string(what) + " is not UTF-8"};
    return view;
}

}  // namespace korlix::api

extern "C" {

KORLIX_API const char* korlix_version(void) { return KORLIX_VERSION; }

KORLIX_API int korlix_version_number(void) { return KORLIX_VERSION_NUMBER; }

KORLIX_API const char* korlix_last_error(void) { return korlix::api::last_error(); }

KORLIX_API int korlix_last_errno(void) { return korlix::api::last_errno(); }

}  // extern "C"
