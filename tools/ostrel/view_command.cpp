/*
 * Carries out two commands on an image file: one prints a report on it, the other renders it,
 * optionally in a shown window, and writes up to two output files. Rendering goes from the opened
 * file through the output checks to the reader for its kind, and the picture that comes back feeds
 * the outputs and the closing summary. Targa input leaves early for a command of its own. Problems
 * are printed to the error stream and turn into the returned exit status, 1 for a failure and 2
 * for outputs that clash.
 */
#include "view_command.h"

#include "adjust_commands.h"
#include "bmp_writer.h"
#include "gif_file.h"
#include "gif_info.h"
#include "image_kind.h"
#include "input_file.h"
#include "output_file.h"
#include "pcx_render.h"
#include "png_writer.h"
#include "render.h"
#include "show_window.h"
#include "shown_name.h"

#include <vector>

namespace ostrel {
namespace {

constexpr const char* UnknownKind = "not a GIF or PCX file";

void say(std::ostream& err, const std::string& name, const std::string& problem) {
    err << "ostrel: " << shownName(name) << ": " << problem << '\n';
}

// The window as the memory image's values, when it shows them through the
// image's colour table (at 24 and 8 bits it does): the PNG then needs no
// colour count of its own.
std::optional<IndexedPicture> windowThroughMemoryImage(const Picture& picture) {
    const std::vector<std::uint8_t>& dib = picture.memoryImage;
    const std::size_t stride = dibStride(picture.width);
    // A memory image too short for 8-bit rows of this size has no indexes to use, and the PNG is
    // then written from the RGB pixels.
    if (dib.size() < PackedDibHeadBytes + stride * picture.height) return std::nullopt;
    std::array<std::array<std::uint8_t, 3>, 256> colours;
    // The table follows the 40-byte header with 4 bytes an entry, so entry 2 starts at byte 48;
    // red and blue are swapped to give RGB.
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint8_t* e = dib.data() + 40 + 4 * i;  // blue, green, red, reserved
        colours[i] = {e[2], e[1], e[0]};
    }
    return indexThroughTable(picture.windowRgb, picture.width, picture.height, dib.data() + PackedDibHeadBytes,
                             stride, colours);
}

// One file to write. The option's text is also what runView later tells the two kinds of output
// apart by.
struct Output {
    const char* option;
    OutputTarget target;
};

// Looks up the outputs before anything is decoded: each must be a place a
// file can go, and none may be the input or another output. Returns the exit
// status to stop with (1 an output cannot be written, 2 outputs that clash),
// or 0 to go on.
int checkOutputs(std::vector<Output>& outputs, const InputFile& input, const std::string& inputName,
                 std::ostream& err) {
    for (Output& o : outputs) {
        // Resolving fills in the target, which namesFile and sameFile then compare, so it has to
        // come first.
        if (std::string problem = resolveOutput(o.target.given, o.target); !problem.empty()) {
            say(err, o.target.given, "cannot write: " + problem);
            return 1;
        }
        // The input is matched by device and inode, so another path to the same file is caught as
        // well.
        if (namesFile(o.target, input.device, input.inode)) {
            say(err, o.target.given, std::string(o.option) + " names the input file " + shownName(inputName) +
                                         "; it is not overwritten");
            return 2;
        }
    }
    for (std::size_t a = 0; a < outputs.size(); ++a)
        for (std::size_t b = a + 1; b < outputs.size(); ++b)
            if (sameFile(outputs[a].target, outputs[b].target)) {
                err << "ostrel: " << outputs[a].option << " " << shownName(outputs[a].target.given) << " and "
                    << outputs[b].option << " " << shownName(outputs[b].target.given) << " name the same file\n";
                return 2;
            }
    return 0;
}

}  // namespace

// Returns 0 only when the report is complete: a GIF that stops early or holds no image is still
// described, as far as it could be read, but gives 1.
int runInfo(const std::string& path, std::ostream& out, std::ostream& err) {
    InputFile file;
    if (std::string problem = openInputFile(path, file); !problem.empty()) {
        say(err, path, problem);
        return 1;
    }
    if (imageKind(file.bytes) == ImageKind::Unknown) {
        say(err, path, UnknownKind);
        return 1;
    }
    if (imageKind(file.bytes) == ImageKind::Pcx) {
        PcxReport report = readPcxInfo(file.fd, file.bytes);
        // Text and problem can both be set, so what was read is printed before the complaint; an
        // empty text leaves out the file line too.
        out << (report.text.empty() ? "" : "file: " + shownName(path) + '\n' + report.text);
        if (!report.problem.empty()) say(err, path, report.problem);
        return report.problem.empty() ? 0 : 1;
    }
    GifParseResult parsed = parseGif(file.bytes);
    if (!parsed.file) {
        say(err, path, parsed.error);
        return 1;
    }
    out << "file: " << shownName(path) << '\n' << describeGif(*parsed.file);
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
    InputFile file;
    if (std::string problem = openInputFile(request.file, file); !problem.empty()) {
        say(err, request.file, problem);
        return 1;
    }
    std::vector<Output> outputs;
    auto wanted = [&](const char* option, const std::string& path) {
        Output o{option, {}};
        o.target.given = path;
        outputs.push_back(std::move(o));
    };
    if (request.windowPng) wanted("--window", *request.windowPng);
    if (request.memoryBmp) wanted("--memory", *request.memoryBmp);
    // A clash or an unusable place stops the run before decoding, and before a window is opened.
    if (int status = checkOutputs(outputs, file, request.file, err); status != 0) return status;

    // Past this point the input is not Targa, which is why a given packing is refused below.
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
        if (request.zoom) {
            say(err, request.file, "--zoom shows GIF files only");
            return 1;
        }
        outcome = renderPcxFile(file.fd, file.bytes, options, ready);
    } else {
        GifParseResult parsed = parseGif(file.bytes);
        if (!parsed.file) {
            say(err, request.file, parsed.error);
            return 1;
        }
        // The window is opened only once the file has parsed, so an unreadable GIF puts up none.
        if (request.show && !shown.open(request.file, err)) return 1;
        outcome = renderGif(file.fd, *parsed.file, options, ready, request.zoom);
    }
    if (!outcome.picture) {
        say(err, request.file, outcome.error);
        return 1;
    }
    const Picture& picture = *outcome.picture;

    int status = 0;
    std::vector<std::string> written;
    for (const Output& o : outputs) {
        std::string problem;
        // The std::string makes this compare the text; two plain char pointers would compare
        // addresses.
        if (o.option == std::string("--window")) {
            std::optional<IndexedPicture> indexed = windowThroughMemoryImage(picture);
            problem = writeOutputFile(o.target, [&](OutputSink& sink) {
                // With a zoom the window written is the zoomed one.
                if (request.zoom)
                    return writePng(picture.zoomRgb, request.zoom->width, request.zoom->height,
                                    [&sink](const std::uint8_t* data, std::size_t size) { sink.write(data, size); });
                return writePng(
                    picture.windowRgb, picture.width, picture.height,
                    [&sink](const std::uint8_t* data, std::size_t size) { sink.write(data, size); },
                    indexed ? &*indexed : nullptr);
            });
        } else {
            problem = writeOutputFile(o.target, [&picture](OutputSink& sink) {
                // The memory image already starts with its bitmap header, so only the file header
                // has to go in front.
                sink.write(bmpFileHeader(picture.memoryImage.size()));
                sink.write(picture.memoryImage);
                return std::string();
            });
        }
        if (!problem.empty()) {
            say(err, o.target.given, "cannot write: " + problem);
            // A failed output does not stop the next one; it only sets the exit status and stays
            // off the list of written files.
            status = 1;
            continue;
        }
        written.push_back(std::string(o.option == std::string("--window") ? "window: " : "memory image: ") +
                          shownName(o.target.given));
    }
    // Damage comes with a picture that is still written and summarised, yet it sets the status to
    // 1.
    for (const std::string& damage : picture.damage) say(err, request.file, damage);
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
    for (const std::string& line : written) out << line << '\n';
    // The shown window is given the status so far and has the last word on the exit status.
    if (request.show) return shown.finish(status, picture.stoppedByEscape, out);
    return status;
}

}  // namespace ostrel
