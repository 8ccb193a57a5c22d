// The input of a fuzz target as an open file: a memfd, whose descriptor is a
// DOS handle of the stand-in.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

// Replaces the file's contents with the bytes and rewinds it.
inline void rewriteFile(int fd, const uint8_t* bytes, size_t size) {
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n <= 0) std::abort();
        done += static_cast<size_t>(n);
    }
    if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
}

}  // namespace fuzz
