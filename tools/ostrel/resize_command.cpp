#include "resize_command.h"

#include "bmp_writer.h"
#include "gif_file.h"
#include "output_file.h"
#include "picture_resize.h"
#include "png_writer.h"
#include "render.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel {
namespace {

void say(std::ostream& err, const std::string& name, const std::string& problem) {
    err << "ostrel: " << name << ": " << problem << '\n';
}

// The file, read whole; its descriptor stays open for the decoder.
class GifInput {
public:
    ~GifInput() {
        if (fd >= 0) close(fd);
    }
    std::string open(const std::string& path) {
        struct stat info;
        // Looked at before opening: a FIFO would wait for a writer.
        if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
        if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? "is a directory" : "not a regular file";
        if (info.st_size > (off_t{256} << 20)) return "file too large (more than 256 MiB)";
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        if (fd > 0x7FFF) return "too many open files";
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::strerror(errno);
            if (n == 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        return {};
    }
    int fd = -1;
    std::vector<std::uint8_t> bytes;
};

}  // namespace

int runResize(const ResizeRequest& request, std::ostream& out, std::ostream& err) {
    GifInput input;
    if (std::string problem = input.open(request.file); !problem.empty()) {
        say(err, request.file, problem);
        return 1;
    }
    GifParseResult parsed = parseGif(input.bytes);
    if (!parsed.file) {
        say(err, request.file, parsed.error);
        return 1;
    }
    RenderOptions options;
    options.depth = request.depth;
    RenderOutcome outcome = renderGif(input.fd, *parsed.file, options);
    if (!outcome.picture) {
        say(err, request.file, outcome.error);
        return 1;
    }
    const Picture& picture = *outcome.picture;
    int status = 0;
    for (const std::string& damage : picture.damage) say(err, request.file, damage);
    if (!picture.damage.empty()) status = 1;

    ResizedPicture resized;
    if (std::string problem = resizePicture(picture, request.width, request.height, resized); !problem.empty()) {
        say(err, request.file, problem);
        return 1;
    }
    bool wroteMemory = false, wroteWindow = false;
    if (request.memoryBmp) {
        std::string problem = writeFileWhole(*request.memoryBmp, bmpFile(resized.memoryImage));
        wroteMemory = problem.empty();
        if (!wroteMemory) {
            say(err, *request.memoryBmp, "cannot write: " + problem);
            status = 1;
        }
    }
    if (request.windowPng) {
        std::string problem;
        std::vector<std::uint8_t> png = encodePng(resized.trueColourRgb, resized.width, resized.height, problem);
        if (problem.empty()) problem = writeFileWhole(*request.windowPng, png);
        wroteWindow = problem.empty();
        if (!wroteWindow) {
            say(err, *request.windowPng, "cannot write: " + problem);
            status = 1;
        }
    }
    out << request.file << ": " << picture.width << " x " << picture.height << " resized to " << resized.width
        << " x " << resized.height << " at depth " << request.depth << '\n';
    if (wroteMemory) out << "memory image: " << *request.memoryBmp << '\n';
    if (wroteWindow) out << "true-colour copy: " << *request.windowPng << '\n';
    return status;
}

}  // namespace ostrel
