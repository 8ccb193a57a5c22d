// `ostrel adjust`: a picture as the viewer's 24-bit bitmap, changed row by
// row through the library's row operations.
#include "commands/adjust_commands.h"
#include "picture/picture.h"
#include "readers/input_file.h"
#include "session/picture_render.h"
#include "outputs/bmp_writer.h"
#include "outputs/png_output.h"
#include "outputs/run_outputs.h"
#include "base/shown_name.h"
#include "session/row_operations.h"

#include <rastel/rastel.h>

namespace ostrel {

// Runs in stages: open, check the outputs, decode, change, write, report. A failure up to the
// width check returns before anything is changed or written, while damaged image data or a failed
// output lets the run go on to its report and return 1.
int runAdjust(const AdjustRequest& request, std::ostream& out, std::ostream& err) {
    InputFile file;
    if (!openInputFileOrSay(request.file, file, err)) return 1;
    RunOutputs outputs;
    outputs.want("--window", request.windowPng);
    outputs.want("--bmp", request.bmp);
    // Checked before the picture is decoded, and the status is handed on as it is, so a usage
    // error keeps its own exit status.
    if (int status = outputs.check(file, request.file, err); status != 0) return status;
    std::optional<ParsedPicture> parsed = readPicture(request.file, file, err);
    if (!parsed) return 1;
    TrueColourBitmap words, bitmap;
    std::vector<std::string> damage;
    std::string problem = packingProblem(*parsed, request.packing);
    if (problem.empty())
        problem = loadTrueColourPicture(*parsed, request.packing.value_or(Packing::Rgb555), words, bitmap, damage,
                                        request.frame, request.backdrop);
    // The width is checked against the whole list before the first operation runs, so a refused
    // picture is never left half changed.
    if (problem.empty()) problem = checkWidth(request.operations, bitmap.width());
    if (!problem.empty()) {
        sayProblem(err, request.file, problem);
        return 1;
    }

    // Each operation works on the result of the one before, so order matters: a level cut off at
    // 255 by brightness stays cut off for a later contrast.
    for (const RowOperation& op : request.operations) apply(op, bitmap);

    outputs.write(
        "--window", "window",
        [&bitmap](OutputSink& sink) {
            std::vector<std::uint8_t> rgb;
            // A problem in showing the bitmap is returned like a failed write, so both reach the
            // user through `outputs`.
            if (std::string problem = showOnWindow(bitmap, 24, rgb); !problem.empty()) return problem;
            return writePngOutput(rgb, bitmap.width(), bitmap.height(), sink);
        },
        err);
    outputs.write(
        "--bmp", "bitmap", [&bitmap](OutputSink& sink) { return writeBmp(bitmap.packed(), RowBitmapHeadBytes, sink); },
        err);
    int status = outputs.failed() ? 1 : 0;
    // Damage is reported after the outputs are written, and makes the status 1 even when each of
    // them succeeded.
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
