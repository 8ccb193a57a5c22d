/*
 * Carries out one resize request: reads a GIF, renders it at the requested depth, resizes the
 * picture and writes up to two image files. Each step up to the resize needs the result of the one
 * before, so a failure there returns 1 before either output is attempted. The two writes are
 * independent: one failing does not stop the other.
 */
#include "resize_command.h"

#include "bmp_writer.h"
#include "gif_file.h"
#include "input_file.h"
#include "output_file.h"
#include "picture_resize.h"
#include "png_writer.h"
#include "render.h"
#include "shown_name.h"

#include <vector>

namespace ostrel {
namespace {

void say(std::ostream& err, const std::string& name, const std::string& problem) {
    err << "ostrel: " << shownName(name) << ": " << problem << '\n';
}

}  // namespace

// Returns 0 only if the picture has no damage and each requested file was written, else 1.
int runResize(const ResizeRequest& request, std::ostream& out, std::ostream& err) {
    InputFile input;
    if (std::string problem = openInputFile(request.file, input); !problem.empty()) {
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
    // Damage does not end the run: two entries give two messages, and the picture is still resized
    // and written, but the status becomes 1.
    for (const std::string& damage : picture.damage) say(err, request.file, damage);
    if (!picture.damage.empty()) status = 1;

    ResizedPicture resized;
    if (std::string problem = resizePicture(picture, request.width, request.height, resized); !problem.empty()) {
        say(err, request.file, problem);
        return 1;
    }
    // These stay false for a file not requested as well as for a failed write, so the closing
    // report names only files written.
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
        // A failed encoding skips the write and is reported by the same message below.
        if (problem.empty()) problem = writeFileWhole(*request.windowPng, png);
        wroteWindow = problem.empty();
        if (!wroteWindow) {
            say(err, *request.windowPng, "cannot write: " + problem);
            status = 1;
        }
    }
    out << shownName(request.file) << ": " << picture.width << " x " << picture.height << " resized to " << resized.width
        << " x " << resized.height << " at depth " << request.depth << '\n';
    if (wroteMemory) out << "memory image: " << shownName(*request.memoryBmp) << '\n';
    if (wroteWindow) out << "true-colour copy: " << shownName(*request.windowPng) << '\n';
    return status;
}

}  // namespace ostrel
