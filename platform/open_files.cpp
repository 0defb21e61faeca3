#include "platform/open_files.hpp"

namespace korlix {

bool finish_output(std::FILE* stream) {
    // The last buffer goes out in the flush: some C runtimes drop its error
    // in fclose.
    bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0;
    written = std::fclose(stream) == 0 && written;
    return written;
}

}  // namespace korlix
