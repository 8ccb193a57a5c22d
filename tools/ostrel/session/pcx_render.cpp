/*
 * Checks a PCX image against the depth, frame and canvas limits, decodes its scan lines and hands
 * the rows to the shared row renderer. Two kinds of trouble are kept apart on the way: an error
 * ends the path with no picture, while a shortfall of data travels on as damage beside the
 * picture. The report path parses and decodes in the same way but ends in text, and it uses the
 * same damage test, so both word a cut file alike.
 */
#include "session/pcx_render.h"

#include "session/colour_setup.h"
#include "readers/pcx_info.h"
#include "readers/pcx_scan_lines.h"
#include "session/row_render.h"

#include <win16/win16.h>

#include <cstring>
#include <vector>

namespace ostrel {

std::string checkPcxRenderable(const PcxFile& pcx, const RenderOptions& options) {
    if (!isSupportedDepth(options.depth)) return "unsupported depth " + std::to_string(options.depth);
    if (options.lastFrame > 0)
        return "frame " + std::to_string(options.lastFrame) + " requested, but the file has 1 frame";
    return canvasLimitProblem(pcx.width, pcx.height);
}

// The tests run in order and the first that holds gives the text. Missing lines come first; with
// every line there, a decoder that used 1010 bytes of a dataLength of 1000 took its last 10 from
// beyond the image data. The cut palette is looked for only after both.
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

RenderOutcome renderPcx(int fd, const PcxFile& pcx, const RenderOptions& options, const DisplayReady& displayReady,
                        const std::optional<ZoomRequest>& zoom) {
    RenderOutcome outcome;
    outcome.error = checkPcxRenderable(pcx, options);
    if (!outcome.error.empty()) return outcome;
    PcxPixels decoded;
    outcome.error = decodePcxPixels(fd, pcx, decoded);
    if (!outcome.error.empty()) return outcome;
    std::vector<std::string> damage;
    if (std::string d = pcxDataDamage(pcx, decoded.linesDecoded, decoded.codedBytesUsed); !d.empty())
        damage.push_back(d);
    DecodedRows rows{pcx.width, pcx.height, decoded.pixels, pcx.trueColour() ? ColourTable{} : pcxColours(pcx)};
    return renderRows(rows, options, std::move(damage), displayReady, zoom);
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
    // The render limits are not checked on this path, so a file too large to be shown can still be
    // described. The text is set already and stays when the decode fails.
    report.problem = decodePcxPixels(fd, *parsed.file, decoded, false);
    if (report.problem.empty())
        report.problem = pcxDataDamage(*parsed.file, decoded.linesDecoded, decoded.codedBytesUsed);
    return report;
}

}  // namespace ostrel
