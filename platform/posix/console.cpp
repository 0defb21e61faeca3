#include "platform/console.hpp"

namespace korlix {

void write_text(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

}  // namespace korlix
