#include "view_command.h"

#include "adjust_commands.h"
#include "bmp_writer.h"
#include "gif_file.h"
#include "gif_info.h"
#include "image_kind.h"
#include "output_file.h"
#include "pcx_render.h"
#include "png_writer.h"
#include "render.h"
#include "show_window.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ostrel {
namespace {

constexpr off_t MaxFileBytes = off_t{256} << 20;
constexpr const char* UnknownKind = "not a GIF or PCX file";

class OpenFile {
public:
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
    int fd = -1;
    std::vector<std::uint8_t> bytes;
};

// Opens the file and reads it whole; the descriptor stays open for the decoder.
std::string openGif(const std::string& path, OpenFile& file) {
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return std::strerror(errno);
    struct stat info;
    if (fstat(file.fd, &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return "is a directory";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (info.st_size > MaxFileBytes) return "file too large (more than 256 MiB)";
    // DOS handles are 16-bit; a descriptor beyond that cannot be handed on.
    if (file.fd > 0x7FFF) return "too many open files";
    file.bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < file.bytes.size()) {
        ssize_t n = pread(file.fd, file.bytes.data() + done, file.bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) break;  // shrank while being read
        done += static_cast<std::size_t>(n);
    }
    file.bytes.resize(done);
    return {};
}

void say(std::ostream& err, const std::string& name, const std::string& problem) {
    err << "ostrel: " << name << ": " << problem << '\n';
}

}  // namespace

int runInfo(const std::string& path, std::ostream& out, std::ostream& err) {
    OpenFile file;
    if (std::string problem = openGif(path, file); !problem.empty()) {
        say(err, path, problem);
        return 1;
    }
    if (imageKind(file.bytes) == ImageKind::Unknown) {
        say(err, path, UnknownKind);
        return 1;
    }
    if (imageKind(file.bytes) == ImageKind::Pcx) {
        PcxReport report = readPcxInfo(file.fd, file.bytes);
        out << (report.text.empty() ? "" : "file: " + path + '\n' + report.text);
        if (!report.problem.empty()) say(err, path, report.problem);
        return report.problem.empty() ? 0 : 1;
    }
    GifParseResult parsed = parseGif(file.bytes);
    if (!parsed.file) {
        say(err, path, parsed.error);
        return 1;
    }
    out << "file: " << path << '\n' << describeGif(*parsed.file);
    if (parsed.file->frames.empty()) {
        say(err, path, "no image in the file");
        return 1;
    }
    if (!parsed.file->stoppedEarly.empty()) {
        say(err, path, parsed.file->stoppedEarly);
        return 1;
    }
    return 0;
}

int runView(const ViewRequest& request, std::ostream& out, std::ostream& err) {
    OpenFile file;
    if (std::string problem = openGif(request.file, file); !problem.empty()) {
        say(err, request.file, problem);
        return 1;
    }
    if (isTargaInput(request.file, file.bytes)) return runTargaView(request, file.bytes, out, err);
    if (request.packing) {
        say(err, request.file, "--packing is for 16-bit Targa files; this is not a Targa file");
        return 1;
    }
    RenderOptions options;
    options.depth = request.depth;
    options.lastFrame = request.frame;
    ShownWindow shown;
    const DisplayReady ready = request.show ? ShownWindow::showing(request.linesPerSecond) : DisplayReady{};
    RenderOutcome outcome;
    if (imageKind(file.bytes) == ImageKind::Unknown) {
        say(err, request.file, UnknownKind);
        return 1;
    }
    if (imageKind(file.bytes) == ImageKind::Pcx) {
        if (request.show && !shown.open(request.file, err)) return 1;
        outcome = renderPcxFile(file.fd, file.bytes, options, ready);
    } else {
        GifParseResult parsed = parseGif(file.bytes);
        if (!parsed.file) {
            say(err, request.file, parsed.error);
            return 1;
        }
        if (request.show && !shown.open(request.file, err)) return 1;
        outcome = renderGif(file.fd, *parsed.file, options, ready);
    }
    if (!outcome.picture) {
        say(err, request.file, outcome.error);
        return 1;
    }
    const Picture& picture = *outcome.picture;

    int status = 0;
    bool wroteWindow = false, wroteMemory = false;
    if (request.windowPng) {
        std::string problem;
        std::vector<std::uint8_t> png = encodePng(picture.windowRgb, picture.width, picture.height, problem);
        if (problem.empty()) problem = writeFileWhole(*request.windowPng, png);
        wroteWindow = problem.empty();
        if (!wroteWindow) {
            say(err, *request.windowPng, "cannot write: " + problem);
            status = 1;
        }
    }
    if (request.memoryBmp) {
        std::string problem = writeFileWhole(*request.memoryBmp, bmpFile(picture.memoryImage));
        wroteMemory = problem.empty();
        if (!wroteMemory) {
            say(err, *request.memoryBmp, "cannot write: " + problem);
            status = 1;
        }
    }
    for (const std::string& damage : picture.damage) say(err, request.file, damage);
    if (!picture.damage.empty()) status = 1;

    out << request.file << ": " << picture.width << " x " << picture.height << ", ";
    if (request.frame == 0)
        out << "frame 0";
    else
        out << "frames 0 to " << request.frame;
    out << " at depth " << request.depth << '\n';
    if (wroteWindow) out << "window: " << *request.windowPng << '\n';
    if (wroteMemory) out << "memory image: " << *request.memoryBmp << '\n';
    if (request.show) return shown.finish(status, picture.stoppedByEscape, out);
    return status;
}

}  // namespace ostrel
