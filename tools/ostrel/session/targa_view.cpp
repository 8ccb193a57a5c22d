// `ostrel view` of a Targa file: the pixels as the viewer's bitmap (16-bit
// words repacked to 5-5-5 by the library when they are packed otherwise),
// drawn on a window of the display colour mode asked for.
#include "commands/adjust_commands.h"
#include "session/colour_setup.h"
#include "outputs/run_outputs.h"
#include "base/shown_name.h"

namespace ostrel {

int runTargaView(const ViewRequest& request, std::span<const std::uint8_t> bytes, RunOutputs& outputs,
                 std::ostream& out, std::ostream& err) {
    TargaParseResult parsed = parseTarga(bytes);
    std::string problem = parsed.error;
    if (parsed.image && (request.show || request.zoom))
        problem = std::string(request.show ? "--show" : "--zoom") +
                  " is for GIF files, whose lines the library decodes onto the window";
    else if (parsed.image && request.picturePng)
        problem = "--picture is for GIF and PCX files";
    else if (parsed.image && request.frame > 0)
        problem = "frame " + std::to_string(request.frame) + " requested, but a Targa file holds one image";
    else if (parsed.image && request.packing && parsed.image->bitsPerPixel != 16)
        problem = "--packing is for 16-bit Targa files; this one has " + std::to_string(parsed.image->bitsPerPixel) +
                  " bits a pixel";
    TrueColourBitmap words, bitmap;
    if (problem.empty()) problem = loadTarga(*parsed.image, request.packing.value_or(Packing::Rgb555), words, bitmap);
    if (!problem.empty()) {
        sayProblem(err, request.file, problem);
        return 1;
    }
    const TargaImage& image = *parsed.image;

    outputs.write("--window", "window",
                  [&](OutputSink& sink) { return writeWindowPng(bitmap, displayBits(request.depth), sink); }, err);
    // The bitmap the viewer holds: 5-5-5 words for a 16-bit file.
    outputs.write("--memory", "memory image", [&](OutputSink& sink) {
        sink.write(bmpFileOf(image.bitsPerPixel == 16 ? words : bitmap));
        return std::string();
    }, err);
    int status = outputs.failed() ? 1 : 0;
    if (!image.damage.empty()) {
        sayProblem(err, request.file, image.damage);
        status = 1;
    }

    out << shownName(request.file) << ": " << image.width << " x " << image.height << ", Targa "
        << image.bitsPerPixel << "-bit";
    if (image.bitsPerPixel == 16) out << ' ' << packingName(request.packing.value_or(Packing::Rgb555));
    out << (image.runLength ? " run-length" : "") << ", at depth " << request.depth << '\n';
    for (const std::string& line : outputs.written()) out << line << '\n';
    return status;
}

}  // namespace ostrel
