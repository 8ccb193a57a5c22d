#include "session/pcx_render.h"

#include "session/colour_setup.h"
#include "commands/pcx_info.h"
#include "readers/pcx_scan_lines.h"
#include "session/render_session.h"

#include <win16/win16.h>

#include <cstring>
#include <vector>

namespace ostrel {
namespace {

// 24-bit pictures on palette displays: six levels of each primary.
constexpr int CubeLevels = 6;
constexpr int CubeStep = 255 / (CubeLevels - 1);

ColourTable cubeColours() {
    ColourTable cube;
    for (int r = 0; r < CubeLevels; ++r)
        for (int g = 0; g < CubeLevels; ++g)
            for (int b = 0; b < CubeLevels; ++b)
                cube.push_back({static_cast<std::uint8_t>(r * CubeStep), static_cast<std::uint8_t>(g * CubeStep),
                                static_cast<std::uint8_t>(b * CubeStep)});
    return cube;
}

// The nearest cube colour: the levels are evenly spaced, so the nearest level
// of each primary gives the nearest colour.
std::uint8_t cubeIndex(const std::uint8_t* rgb) {
    auto level = [](std::uint8_t c) { return (c + CubeStep / 2) / CubeStep; };
    return static_cast<std::uint8_t>((level(rgb[0]) * CubeLevels + level(rgb[1])) * CubeLevels + level(rgb[2]));
}

bool trueColourWindow(int depth) { return depth == 24 || depth == 16; }

// Draws 24-bit rows straight onto the window, one bottom-up line each.
void drawTrueColour(const Session& session, const PcxFile& pcx, const std::vector<std::uint8_t>& rgb) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = static_cast<std::int32_t>(pcx.width);
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> line((std::size_t{3} * pcx.width + 3) & ~std::size_t{3}, 0);
    for (std::uint32_t y = 0; y < pcx.height; ++y) {
        const std::uint8_t* src = rgb.data() + std::size_t{3} * pcx.width * y;
        for (std::uint32_t x = 0; x < pcx.width; ++x) {
            line[3 * x] = src[3 * x + 2];
            line[3 * x + 1] = src[3 * x + 1];
            line[3 * x + 2] = src[3 * x];
        }
        SetDIBitsToDevice(session.dc(), 0, static_cast<std::int16_t>(y), static_cast<std::int16_t>(pcx.width), 1, 0,
                          0, 0, 1, line.data(), &info, DIB_RGB_COLORS);
    }
}

}  // namespace

std::string checkPcxRenderable(const PcxFile& pcx, const RenderOptions& options) {
    if (!isSupportedDepth(options.depth)) return "unsupported depth " + std::to_string(options.depth);
    if (options.lastFrame > 0)
        return "frame " + std::to_string(options.lastFrame) + " requested, but the file has 1 frame";
    return canvasLimitProblem(pcx.width, pcx.height);
}

std::string pcxDataDamage(const PcxFile& pcx, std::uint32_t linesDecoded, std::uint64_t codedBytesUsed) {
    if (linesDecoded < pcx.height)
        return "image data is truncated: " + std::to_string(linesDecoded) + " of " + std::to_string(pcx.height) +
               " lines decoded";
    if (codedBytesUsed > pcx.dataLength)
        return "image data is truncated: its last lines were taken from the 256-colour palette";
    if (auto colourBytes = cutPaletteBytes(pcx, codedBytesUsed))
        return "the 256-colour palette is cut: " + std::to_string(*colourBytes) + " of 768 bytes after its 0x0C mark";
    return {};
}

RenderOutcome renderPcx(int fd, const PcxFile& pcx, const RenderOptions& options, const DisplayReady& displayReady) {
    RenderOutcome outcome;
    outcome.error = checkPcxRenderable(pcx, options);
    if (!outcome.error.empty()) return outcome;

    const Extent canvas{pcx.width, pcx.height};
    Win16ResetKeyboard();
    Session session;
    if (!session.open(displayBits(options.depth), canvas, outcome.error)) return outcome;
    ColourSetup colours(options.depth, session.dc(), session.display());
    Canvas painter(session, colours, canvas);
    colours.load(pcx.trueColour() ? cubeColours() : pcxColours(pcx), static_cast<std::int32_t>(pcx.width));
    if (displayReady) displayReady(session.display());

    PcxPixels decoded;
    outcome.error = decodePcxPixels(fd, pcx, decoded);
    if (!outcome.error.empty()) return outcome;

    for (std::uint32_t y = 0; y < pcx.height; ++y) {
        std::uint8_t* row = painter.row(y);
        if (pcx.trueColour()) {
            const std::uint8_t* src = decoded.pixels.data() + std::size_t{3} * pcx.width * y;
            for (std::uint32_t x = 0; x < pcx.width; ++x) row[x] = colours.storedValue(cubeIndex(src + 3 * x));
        } else {
            const std::uint8_t* src = decoded.pixels.data() + std::size_t{pcx.width} * y;
            for (std::uint32_t x = 0; x < pcx.width; ++x) row[x] = colours.storedValue(src[x]);
        }
    }
    if (pcx.trueColour() && trueColourWindow(options.depth))
        drawTrueColour(session, pcx, decoded.pixels);
    else
        painter.repaint(0, 0, pcx.width, pcx.height, 0);
    painter.writeHead();

    Picture picture;
    if (std::string damage = pcxDataDamage(pcx, decoded.linesDecoded, decoded.codedBytesUsed); !damage.empty())
        picture.damage.push_back(damage);
    outcome.error = painter.takePicture(canvas, picture);
    if (!outcome.error.empty()) return outcome;
    outcome.picture = std::move(picture);
    return outcome;
}

RenderOutcome renderPcxFile(int fd, std::span<const std::uint8_t> bytes, const RenderOptions& options,
                            const DisplayReady& displayReady) {
    PcxParseResult parsed = parsePcx(bytes);
    if (!parsed.file) {
        RenderOutcome outcome;
        outcome.error = parsed.error;
        return outcome;
    }
    return renderPcx(fd, *parsed.file, options, displayReady);
}

PcxReport readPcxInfo(int fd, std::span<const std::uint8_t> bytes) {
    PcxReport report;
    PcxParseResult parsed = parsePcx(bytes);
    if (!parsed.file) {
        report.problem = parsed.error;
        return report;
    }
    report.text = describePcx(*parsed.file);
    PcxPixels decoded;
    report.problem = decodePcxPixels(fd, *parsed.file, decoded, false);
    if (report.problem.empty())
        report.problem = pcxDataDamage(*parsed.file, decoded.linesDecoded, decoded.codedBytesUsed);
    return report;
}

}  // namespace ostrel
