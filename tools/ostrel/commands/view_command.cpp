/*
 * Turns a file into a description (runInfo) or a shown picture (runView). runView first splits off
 * the desktop viewer, which takes over the whole run; otherwise it opens the file, checks the
 * output names, reads, renders once and writes the outputs from that one rendering. Problems up to
 * the rendering end the run, while later ones are gathered into the exit status.
 */
#include "commands/view_command.h"

#include "base/shown_name.h"
#include "desktop/desktop_viewer.h"
#include "outputs/bmp_writer.h"
#include "outputs/png_output.h"
#include "outputs/rgba_png.h"
#include "outputs/run_outputs.h"
#include "picture/picture.h"
#include "readers/input_file.h"
#include "session/picture_render.h"
#include "session/show_window.h"

#include <vector>

namespace ostrel {
namespace {

// The window as the memory image's values, when it shows them through the
// image's colour table (at 24 and 8 bits it does): the PNG then needs no
// colour count of its own.
std::optional<IndexedPicture> windowThroughMemoryImage(const Picture& picture) {
    const std::vector<std::uint8_t>& dib = picture.memoryImage;
    // The table read below lies from byte 40 to byte 1064 (256 entries of 4 bytes), which fits one
    // layout of the head; with another the PNG is written from the window's colours alone.
    if (picture.memoryHeadBytes != PackedDibHeadBytes) return std::nullopt;
    const std::size_t stride = dibStride(picture.width);
    if (dib.size() < PackedDibHeadBytes + stride * picture.height) return std::nullopt;
    std::array<std::array<std::uint8_t, 3>, 256> colours;
    for (std::size_t i = 0; i < 256; ++i) {
        // Entry 2, for example, starts at byte 40 + 4 x 2 = 48. Its bytes are turned round,
        // because the table stores blue first and colours holds red first.
        const std::uint8_t* e = dib.data() + 40 + 4 * i;  // blue, green, red, reserved
        colours[i] = {e[2], e[1], e[0]};
    }
    return indexThroughTable(picture.windowRgb, picture.width, picture.height, dib.data() + PackedDibHeadBytes, stride,
                             colours);
}

// `printed` counts the files described so far, a blank line between them.
int infoOfFile(const std::string& path, std::size_t& printed, std::ostream& out, std::ostream& err) {
    InputFile file;
    if (!openInputFileOrSay(path, file, err)) return 1;
    std::optional<ParsedPicture> picture = readPicture(path, file, err);
    if (!picture) return 1;
    const PictureReport report = describePicture(*picture);
    if (!report.text.empty()) {
        // Files without a report are not counted, so they leave no stray blank line before the
        // next one.
        if (printed++ > 0) out << '\n';
        out << "file: " << shownName(path) << '\n' << report.text;
    }
    if (report.problem.empty()) return 0;
    sayProblem(err, path, report.problem);
    return 1;
}

}  // namespace

// Goes on after a failure, and one failed file is enough for status 1.
int runInfo(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    int status = 0;
    std::size_t printed = 0;
    for (const std::string& file : files)
        if (infoOfFile(file, printed, out, err) != 0) status = 1;
    return status;
}

// A pace, a later frame or a packing asks for a single decode, so `--show --pace 50` goes through
// the rest of runView, while `--show` with just a file opens the viewer.
bool opensDesktopViewer(const ViewRequest& request) {
    return request.show && !request.windowPng && !request.memoryBmp && !request.zoom && request.linesPerSecond == 0 &&
           request.frame == 0 && !request.packing;
}

int runView(const ViewRequest& request, std::ostream& out, std::ostream& err) {
    if (opensDesktopViewer(request)) {
        DesktopViewRequest desktop;
        desktop.names.push_back(request.file);
        // The single decode further down reads request.file and no other name.
        desktop.names.insert(desktop.names.end(), request.moreFiles.begin(), request.moreFiles.end());
        desktop.depth = request.depth;
        desktop.background = request.background.value_or(Rgb{0, 0, 0});
        return runDesktopViewer(desktop, out, err);
    }
    InputFile file;
    if (!openInputFileOrSay(request.file, file, err)) return 1;
    RunOutputs outputs;
    outputs.want("--window", request.windowPng);
    outputs.want("--memory", request.memoryBmp);
    outputs.want("--picture", request.picturePng);
    if (int status = outputs.check(file, request.file, err); status != 0) return status;
    std::optional<ParsedPicture> parsed = readPicture(request.file, file, err);
    if (!parsed) return 1;
    // Needs the parsed picture, as whether a packing fits depends on what was read.
    if (std::string problem = packingProblem(*parsed, request.packing); !problem.empty()) {
        sayProblem(err, request.file, problem);
        return 1;
    }

    RenderOptions options;
    options.depth = request.depth;
    options.lastFrame = request.frame;
    options.packing = request.packing.value_or(Packing::Rgb555);
    options.backdrop = request.backdrop;
    options.fullColour = request.picturePng.has_value();
    ShownWindow shown;
    // Opened before the rendering, so a desktop that cannot be reached ends the run before any
    // line is decoded.
    if (request.show && !shown.open(request.file, err)) return 1;
    const DisplayReady ready = request.show ? ShownWindow::showing(request.linesPerSecond) : DisplayReady{};
    RenderOutcome outcome = renderPicture(*parsed, options, ready, request.zoom);
    if (!outcome.picture) {
        sayProblem(err, request.file, outcome.error);
        return 1;
    }
    const Picture& picture = *outcome.picture;

    std::optional<IndexedPicture> indexed;
    // Made ahead of the write, whose callback reads it by reference. A zoomed window is left out,
    // as its pixels no longer match the memory image one to one.
    if (outputs.find("--window") && !request.zoom) indexed = windowThroughMemoryImage(picture);
    outputs.write(
        "--window", "window",
        [&](OutputSink& sink) {
            // With a zoom the window written is the zoomed one.
            if (request.zoom) return writePngOutput(picture.zoomRgb, request.zoom->width, request.zoom->height, sink);
            return writePngOutput(picture.windowRgb, picture.width, picture.height, sink,
                                  indexed ? &*indexed : nullptr);
        },
        err);
    outputs.write(
        "--memory", "memory image",
        [&picture](OutputSink& sink) { return writeBmp(picture.memoryImage, picture.memoryHeadBytes, sink); }, err);
    outputs.write(
        "--picture", "picture",
        [&picture](OutputSink& sink) -> std::string {
            // fullColour was requested for --picture, but a picture may still come without these
            // pixels; the message takes the place of an empty PNG.
            if (picture.pictureRgba.empty()) return "this kind of picture is not held at full colour";
            auto put = [&sink](const std::uint8_t* data, std::size_t size) { sink.write(data, size); };
            return writeRgbaPng(picture.pictureRgba, picture.width, picture.height, put);
        },
        err);
    // Damage is looked at after the outputs are written, so a partly decoded picture still reaches
    // its files and the run ends with 1.
    int status = outputs.failed() ? 1 : 0;
    for (const std::string& damage : picture.damage) sayProblem(err, request.file, damage);
    if (!picture.damage.empty()) status = 1;

    out << shownName(request.file) << ": " << picture.width << " x " << picture.height << ", " << picture.shownAs
        << " at depth " << request.depth << '\n';
    if (request.zoom)
        out << "zoomed onto " << request.zoom->width << " x " << request.zoom->height
            << (request.zoom->viaFile ? " from a raw file of device rows" : " from a memory device context") << '\n';
    for (const std::string& line : outputs.written()) out << line << '\n';
    // Last on purpose: the outputs and the report are done before the shown window has its say on
    // the exit status.
    if (request.show) return shown.finish(status, picture.stoppedByEscape, out);
    return status;
}

}  // namespace ostrel
