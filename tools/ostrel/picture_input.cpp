/*
 * Loads a regular file of limited size into memory and keeps its descriptor open until the
 * PictureInput is destroyed. Failures come back as text, and a descriptor already opened by then
 * is still closed by the destructor.
 */
#include "picture_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {
constexpr off_t MaxPictureBytes = off_t{256} << 20;
}

PictureInput::~PictureInput() {
    if (fd >= 0) close(fd);
}

// Expects a PictureInput that holds no open file, since `fd` is overwritten without closing the
// old one.
std::string openPictureFile(const std::string& path, PictureInput& file) {
    // Not opened when it is not a regular file: a FIFO would wait for ever.
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return "is a directory";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) return std::strerror(errno);
    // The path may have come to name something else since stat, so type and size are taken again
    // from the descriptor itself. O_NONBLOCK keeps the open from waiting on a FIFO in that case.
    if (fstat(file.fd, &info) != 0) return std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (info.st_size > MaxPictureBytes) return "file too large (more than 256 MiB)";
    if (file.fd > 0x7FFF) return "too many open files";  // DOS handles are 16-bit
    file.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < file.bytes.size()) {
        // pread leaves the descriptor's own offset at 0 for whoever reads it next. It may return
        // fewer bytes than asked, hence the loop.
        ssize_t n = pread(file.fd, file.bytes.data() + done, file.bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) break;  // shrank while being read
        done += static_cast<std::size_t>(n);
    }
    file.bytes.resize(done);
    return {};
}

void sayProblem(std::ostream& err, const std::string& name, const std::string& problem) {
    err << "ostrel: " << name << ": " << problem << '\n';
}

}  // namespace ostrel
