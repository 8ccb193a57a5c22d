/*
 * Carries one resize from the open file to the written outputs: the picture is rendered at the
 * requested depth, resampled, and handed to RunOutputs in its two forms. A failure to open, read,
 * render or resize ends the run with 1 before an output is written, while damage and failed
 * outputs just set the final status.
 */
#include "commands/resize_command.h"

#include "outputs/bmp_writer.h"
#include "readers/input_file.h"
#include "session/picture_resize.h"
#include "outputs/png_output.h"
#include "picture/picture.h"
#include "session/picture_render.h"
#include "outputs/run_outputs.h"
#include "base/shown_name.h"

#include <vector>

namespace ostrel {

int runResize(const ResizeRequest& request, std::ostream& out, std::ostream& err) {
    InputFile input;
    if (!openInputFileOrSay(request.file, input, err)) return 1;
    RunOutputs outputs;
    outputs.want("--memory", request.memoryBmp);
    outputs.want("--window", request.windowPng);
    // Comes before the decode, so names that clash end the run before any picture is read.
    if (int status = outputs.check(input, request.file, err); status != 0) return status;
    std::optional<ParsedPicture> parsed = readPicture(request.file, input, err);
    if (!parsed) return 1;
    RenderOptions options;
    options.depth = request.depth;
    options.lastFrame = request.frame;
    options.backdrop = request.backdrop;
    RenderOutcome outcome = renderPicture(*parsed, options);
    if (!outcome.picture) {
        sayProblem(err, request.file, outcome.error);
        return 1;
    }
    const Picture& picture = *outcome.picture;
    int status = 0;
    // Damage does not stop the run: what was decoded is still resized and written, with status 1.
    for (const std::string& damage : picture.damage) sayProblem(err, request.file, damage);
    if (!picture.damage.empty()) status = 1;

    ResizedPicture resized;
    if (std::string problem = resizePicture(picture, request.width, request.height, resized); !problem.empty()) {
        sayProblem(err, request.file, problem);
        return 1;
    }
    outputs.write(
        "--memory", "memory image",
        [&resized](OutputSink& sink) { return writeBmp(resized.memoryImage, resized.memoryHeadBytes, sink); }, err);
    outputs.write(
        "--window", "true-colour copy",
        [&resized](OutputSink& sink) {
            return writePngOutput(resized.trueColourRgb, resized.width, resized.height, sink);
        },
        err);
    if (outputs.failed()) status = 1;
    // Printed even when an output failed, so the status, not this line, tells success.
    out << shownName(request.file) << ": " << picture.width << " x " << picture.height << " resized to "
        << resized.width << " x " << resized.height << " at depth " << request.depth << '\n';
    for (const std::string& line : outputs.written()) out << line << '\n';
    return status;
}

}  // namespace ostrel
