#include "commands/view_command.h"

#include "commands/adjust_commands.h"
#include "desktop/desktop_viewer.h"
#include "outputs/bmp_writer.h"
#include "readers/gif_file.h"
#include "commands/gif_info.h"
#include "readers/image_kind.h"
#include "readers/input_file.h"
#include "outputs/output_file.h"
#include "outputs/run_outputs.h"
#include "session/pcx_render.h"
#include "outputs/png_writer.h"
#include "session/render.h"
#include "session/show_window.h"
#include "base/shown_name.h"

#include <vector>

namespace ostrel {
namespace {

constexpr const char* UnknownKind = "not a GIF or PCX file";

// The window as the memory image's values, when it shows them through the
// image's colour table (at 24 and 8 bits it does): the PNG then needs no
// colour count of its own.
std::optional<IndexedPicture> windowThroughMemoryImage(const Picture& picture) {
    const std::vector<std::uint8_t>& dib = picture.memoryImage;
    const std::size_t stride = dibStride(picture.width);
    if (dib.size() < PackedDibHeadBytes + stride * picture.height) return std::nullopt;
    std::array<std::array<std::uint8_t, 3>, 256> colours;
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint8_t* e = dib.data() + 40 + 4 * i;  // blue, green, red, reserved
        colours[i] = {e[2], e[1], e[0]};
    }
    return indexThroughTable(picture.windowRgb, picture.width, picture.height, dib.data() + PackedDibHeadBytes,
                             stride, colours);
}

}  // namespace

int runInfo(const std::string& path, std::ostream& out, std::ostream& err) {
    InputFile file;
    if (!openInputFileOrSay(path, file, err)) return 1;
    if (imageKind(file.bytes) == ImageKind::Unknown) {
        sayProblem(err, path, UnknownKind);
        return 1;
    }
    if (imageKind(file.bytes) == ImageKind::Pcx) {
        PcxReport report = readPcxInfo(file.fd, file.bytes);
        out << (report.text.empty() ? "" : "file: " + shownName(path) + '\n' + report.text);
        if (!report.problem.empty()) sayProblem(err, path, report.problem);
        return report.problem.empty() ? 0 : 1;
    }
    GifParseResult parsed = parseGif(file.bytes);
    if (!parsed.file) {
        sayProblem(err, path, parsed.error);
        return 1;
    }
    out << "file: " << shownName(path) << '\n' << describeGif(*parsed.file);
    if (parsed.file->frames.empty()) {
        sayProblem(err, path, "no image in the file");
        return 1;
    }
    if (!parsed.file->stoppedEarly.empty()) {
        sayProblem(err, path, parsed.file->stoppedEarly);
        return 1;
    }
    return 0;
}

bool opensDesktopViewer(const ViewRequest& request) {
    return request.show && !request.windowPng && !request.memoryBmp && !request.zoom && request.linesPerSecond == 0 &&
           request.frame == 0 && !request.packing;
}

int runView(const ViewRequest& request, std::ostream& out, std::ostream& err) {
    if (opensDesktopViewer(request)) {
        DesktopViewRequest desktop;
        desktop.names.push_back(request.file);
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
    if (int status = outputs.check(file, request.file, err); status != 0) return status;

    if (isTargaInput(request.file, file.bytes)) return runTargaView(request, file.bytes, outputs, out, err);
    if (request.packing) {
        sayProblem(err, request.file, "--packing is for 16-bit Targa files; this is not a Targa file");
        return 1;
    }
    RenderOptions options;
    options.depth = request.depth;
    options.lastFrame = request.frame;
    ShownWindow shown;
    const DisplayReady ready = request.show ? ShownWindow::showing(request.linesPerSecond) : DisplayReady{};
    RenderOutcome outcome;
    if (imageKind(file.bytes) == ImageKind::Unknown) {
        sayProblem(err, request.file, UnknownKind);
        return 1;
    }
    if (imageKind(file.bytes) == ImageKind::Pcx) {
        if (request.show && !shown.open(request.file, err)) return 1;
        if (request.zoom) {
            sayProblem(err, request.file, "--zoom shows GIF files only");
            return 1;
        }
        outcome = renderPcxFile(file.fd, file.bytes, options, ready);
    } else {
        GifParseResult parsed = parseGif(file.bytes);
        if (!parsed.file) {
            sayProblem(err, request.file, parsed.error);
            return 1;
        }
        if (request.show && !shown.open(request.file, err)) return 1;
        outcome = renderGif(file.fd, *parsed.file, options, ready, request.zoom);
    }
    if (!outcome.picture) {
        sayProblem(err, request.file, outcome.error);
        return 1;
    }
    const Picture& picture = *outcome.picture;

    std::optional<IndexedPicture> indexed;
    if (outputs.find("--window") && !request.zoom) indexed = windowThroughMemoryImage(picture);
    outputs.write("--window", "window", [&](OutputSink& sink) {
        auto put = [&sink](const std::uint8_t* data, std::size_t size) { sink.write(data, size); };
        // With a zoom the window written is the zoomed one.
        if (request.zoom) return writePng(picture.zoomRgb, request.zoom->width, request.zoom->height, put);
        return writePng(picture.windowRgb, picture.width, picture.height, put, indexed ? &*indexed : nullptr);
    }, err);
    outputs.write("--memory", "memory image", [&picture](OutputSink& sink) {
        sink.write(bmpFileHeader(picture.memoryImage.size()));
        sink.write(picture.memoryImage);
        return std::string();
    }, err);
    int status = outputs.failed() ? 1 : 0;
    for (const std::string& damage : picture.damage) sayProblem(err, request.file, damage);
    if (!picture.damage.empty()) status = 1;

    out << shownName(request.file) << ": " << picture.width << " x " << picture.height << ", ";
    if (request.frame == 0)
        out << "frame 0";
    else
        out << "frames 0 to " << request.frame;
    out << " at depth " << request.depth << '\n';
    if (request.zoom)
        out << "zoomed onto " << request.zoom->width << " x " << request.zoom->height
            << (request.zoom->viaFile ? " from a raw file of device rows" : " from a memory device context") << '\n';
    for (const std::string& line : outputs.written()) out << line << '\n';
    if (request.show) return shown.finish(status, picture.stoppedByEscape, out);
    return status;
}

}  // namespace ostrel
