// `ostrel adjust`: a picture as the viewer's 24-bit bitmap, changed row by
// row through the library's row operations.
#include "commands/adjust_commands.h"
#include "readers/gif_file.h"
#include "readers/input_file.h"
#include "session/render.h"
#include "outputs/run_outputs.h"
#include "base/shown_name.h"
#include "session/row_operations.h"

#include <rastel/rastel.h>

namespace ostrel {
namespace {

// The picture of a GIF file as `ostrel view` shows it at depth 24.
std::string loadGif(const InputFile& file, TrueColourBitmap& bitmap, std::vector<std::string>& damage) {
    GifParseResult parsed = parseGif(file.bytes);
    if (!parsed.file) return parsed.error;
    RenderOptions options;
    options.depth = 24;
    RenderOutcome outcome = renderGif(file.fd, *parsed.file, options);
    if (!outcome.picture) return outcome.error;
    damage = outcome.picture->damage;
    return loadRgb(outcome.picture->windowRgb, outcome.picture->width, outcome.picture->height, bitmap);
}

}  // namespace

int runAdjust(const AdjustRequest& request, std::ostream& out, std::ostream& err) {
    InputFile file;
    if (!openInputFileOrSay(request.file, file, err)) return 1;
    RunOutputs outputs;
    outputs.want("--window", request.windowPng);
    outputs.want("--bmp", request.bmp);
    if (int status = outputs.check(file, request.file, err); status != 0) return status;
    TrueColourBitmap words, bitmap;
    std::vector<std::string> damage;
    std::string problem;
    if (isTargaInput(request.file, file.bytes)) {
        TargaParseResult parsed = parseTarga(file.bytes);
        if (!parsed.image) {
            problem = parsed.error;
        } else if (request.packing && parsed.image->bitsPerPixel != 16) {
            problem = "--packing is for 16-bit Targa files; this one has " +
                      std::to_string(parsed.image->bitsPerPixel) + " bits a pixel";
        } else {
            problem = loadTarga(*parsed.image, request.packing.value_or(Packing::Rgb555), words, bitmap);
            if (!parsed.image->damage.empty()) damage.push_back(parsed.image->damage);
        }
    } else if (request.packing) {
        problem = "--packing is for 16-bit Targa files; this is not a Targa file";
    } else {
        problem = loadGif(file, bitmap, damage);
    }
    if (problem.empty()) problem = checkWidth(request.operations, bitmap.width());
    if (!problem.empty()) {
        sayProblem(err, request.file, problem);
        return 1;
    }

    for (const RowOperation& op : request.operations) apply(op, bitmap);

    outputs.write("--window", "window", [&bitmap](OutputSink& sink) { return writeWindowPng(bitmap, 24, sink); }, err);
    outputs.write("--bmp", "bitmap", [&bitmap](OutputSink& sink) {
        sink.write(bmpFileOf(bitmap));
        return std::string();
    }, err);
    int status = outputs.failed() ? 1 : 0;
    for (const std::string& d : damage) sayProblem(err, request.file, d);
    if (!damage.empty()) status = 1;

    out << shownName(request.file) << ": " << bitmap.width() << " x " << bitmap.height();
    if (request.operations.empty()) out << ", unchanged";
    for (const RowOperation& op : request.operations) out << ", " << describe(op);
    out << '\n';
    for (const std::string& line : outputs.written()) out << line << '\n';
    return status;
}

}  // namespace ostrel
