/*
 * Sends a finished run's text to its descriptors, looping over partial writes, and folds a failed
 * write into the exit status.
 */
#include "console.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ostrel {

std::string writeAllText(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::strerror(errno);
        }
        // write may take only part of the text: 4 of 10 bytes taken leaves 6 for the next pass.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

int finishRun(int status, std::string_view out, std::string_view err) {
    bool failed = !writeAllText(STDERR_FILENO, err).empty();
    if (std::string problem = writeAllText(STDOUT_FILENO, out); !problem.empty()) {
        failed = true;
        writeAllText(STDERR_FILENO, "ostrel: cannot write to standard output: " + problem + "\n");
    }
    // A nonzero status outlives a failed write: 2 stays 2.
    return failed && status == 0 ? 1 : status;
}

}  // namespace ostrel
