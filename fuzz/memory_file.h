// The input of a fuzz target as an open file (a memfd, whose descriptor is a
// DOS handle of the stand-in), and the colour depth the input picks.
#pragma once

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

// The one file of the process that inputs are written into.
inline int inputFile() {
    static const int fd = memfd_create("fuzz_input", 0);
    if (fd < 0) std::abort();
    return fd;
}

// Every colour depth the viewer offers, picked by a hash of the bytes so
// that mutations of any byte move between them.
inline int depthFor(const uint8_t* data, size_t size) {
    static constexpr int kDepths[6] = {24, 16, 8, 3, 4, 5};
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return kDepths[h % 6];
}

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
