/*
 * Writes the bytes to a mkstemp file beside the target, syncs and closes it, then renames it over
 * the target. The first error is kept, stops the rename and leads to the temporary file's removal.
 */
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel {

std::string writeFileWhole(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::string pattern = path + ".tmpXXXXXX";
    // mkstemp replaces the Xs in place, so it needs a writable, zero-terminated array.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return std::strerror(errno);
    // mkstemp makes the file private; give it the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    std::string error;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            break;
        }
        // A write may take only part of the bytes, so the loop goes on from there.
        done += static_cast<std::size_t>(n);
    }
    // Synced before the rename, so that the target's name is not given to data still waiting to
    // reach the disk.
    if (error.empty() && fsync(fd) != 0) error = std::strerror(errno);
    if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
    if (error.empty() && std::rename(name.data(), path.c_str()) != 0) error = std::strerror(errno);
    if (!error.empty()) unlink(name.data());
    return error;
}

}  // namespace ostrel
