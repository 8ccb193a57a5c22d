/*
 * Loads an input file through a chain of checks, the first failure ending the work with its
 * message. openInputFile examines the path, opens it, examines the descriptor, then checks size
 * and descriptor number before reading. The descriptor is stored in the InputFile at once, so the
 * destructor closes it after a later failure too.
 */
#include "readers/input_file.h"

#include "base/shown_name.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

InputFile::~InputFile() {
    if (fd >= 0) close(fd);
}

std::string notRegularFileProblem(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "is a directory";
    if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    return "not a regular file";
}

// Expects a fresh InputFile, as fd is overwritten without closing an earlier descriptor.
std::string openInputFile(const std::string& path, InputFile& file) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (std::string problem = notRegularFileProblem(info.st_mode); !problem.empty()) return problem;
    // Should the path be swapped for a FIFO after the look, O_NONBLOCK keeps
    // the open from waiting, and the second look below refuses it.
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd < 0) return std::strerror(errno);
    // From here on `info` describes the opened file, so the size, device and inode below belong to
    // it even if the path now names another.
    if (fstat(file.fd, &info) != 0) return std::strerror(errno);
    if (std::string problem = notRegularFileProblem(info.st_mode); !problem.empty()) return problem;
    int flags = fcntl(file.fd, F_GETFL);
    if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::strerror(errno);
    if (info.st_size > MaxInputFileBytes) return "file too large (more than 256 MiB)";
    // DOS handles are 16-bit; a descriptor beyond that cannot be handed on.
    if (file.fd > 0x7FFF) return "too many open files";
    file.device = info.st_dev;
    file.inode = info.st_ino;
    file.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < file.bytes.size()) {
        // pread takes its own offset and leaves the descriptor's position at the start for later
        // readers. A short read just advances `done`, and the loop asks for the rest.
        ssize_t n = pread(file.fd, file.bytes.data() + done, file.bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) break;  // shrank while being read
        done += static_cast<std::size_t>(n);
    }
    file.bytes.resize(done);
    return {};
}

bool openInputFileOrSay(const std::string& path, InputFile& file, std::ostream& err) {
    std::string problem = openInputFile(path, file);
    if (!problem.empty()) sayProblem(err, path, problem);
    return problem.empty();
}

}  // namespace ostrel
