#include "capi/call.hpp"

#include "platform/code_page.hpp"

namespace korlix::api {

namespace {

std::string& thread_last_error() {
    thread_local std::string text;
    return text;
}

}  // namespace

void set_last_error(std::string_view text) { thread_last_error().assign(text); }

const char* last_error() noexcept { return thread_last_error().c_str(); }

void require(const void* pointer, std::string_view what) {
    if (pointer == nullptr) throw refusal{KORLIX_BAD_REQUEST, std::string(what) + " is missing (a null pointer)"};
}

std::string_view given_text(const char* text, std::string_view what) {
    require(text, what);
    const std::string_view view(text);
    if (!is_valid_utf8(view)) throw refusal{KORLIX_BAD_REQUEST, std::string(what) + " is not UTF-8"};
    return view;
}

}  // namespace korlix::api

extern "C" {

KORLIX_API const char* korlix_version(void) { return KORLIX_VERSION; }

KORLIX_API const char* korlix_last_error(void) { return korlix::api::last_error(); }

}  // extern "C"
