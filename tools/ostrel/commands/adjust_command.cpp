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

#include <rastel/rastel.h>

namespace ostrel {
namespace {

// The library's row buffer holds 19204 bytes: one 24-bit row of up to 6401
// pixels, or the two rows of a mosaic of up to 3200.
constexpr std::uint32_t MaxRowWidth = 6401;
constexpr std::uint32_t MaxMosaicWidth = 3200;

std::string describe(const RowOperation& op) {
    const std::string channels = op.mask == 7 ? "" : " (channels " + std::to_string(op.mask) + ")";
    switch (op.kind) {
    case RowOperation::Kind::Brightness: return "brightness " + std::to_string(op.percent) + channels;
    case RowOperation::Kind::Contrast: return "contrast " + std::to_string(op.percent) + channels;
    case RowOperation::Kind::Grey: return "grey";
    case RowOperation::Kind::Mosaic: return "mosaic";
    }
    return {};
}

std::string checkWidth(const std::vector<RowOperation>& ops, std::uint32_t width) {
    for (const RowOperation& op : ops) {
        const std::uint32_t most = op.kind == RowOperation::Kind::Mosaic ? MaxMosaicWidth : MaxRowWidth;
        if (width > most)
            return "the picture is " + std::to_string(width) + " pixels wide; " + describe(op) + " takes at most " +
                   std::to_string(most);
    }
    return {};
}

// Every row in storage order, as the viewer calls the exports; the mosaic
// takes rows in pairs from the bottom.
void apply(const RowOperation& op, const TrueColourBitmap& bitmap) {
    PASSMEMDIBPTR(bitmap.far());
    SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
    const auto width = static_cast<std::int16_t>(bitmap.width());
    const auto rows = static_cast<std::int32_t>(bitmap.height());
    for (std::int32_t r = 0; r < rows; ++r) {
        const auto row = static_cast<std::int16_t>(r);
        switch (op.kind) {
        case RowOperation::Kind::Brightness:
            ZTBRIGHTNESS(width, row, op.percent, static_cast<std::int16_t>(op.mask));
            break;
        case RowOperation::Kind::Contrast:
            ZTCONTRAST(width, row, op.percent, static_cast<std::int16_t>(op.mask));
            break;
        case RowOperation::Kind::Grey:
            TRUEGRAY(width, row);
            break;
        case RowOperation::Kind::Mosaic:
            if (r % 2 == 0 && r + 1 < rows) ZTCONCENTRATE(width, row, 0, 0);
            break;
        }
    }
}

}  // namespace

int runAdjust(const AdjustRequest& request, std::ostream& out, std::ostream& err) {
    InputFile file;
    if (!openInputFileOrSay(request.file, file, err)) return 1;
    RunOutputs outputs;
    outputs.want("--window", request.windowPng);
    outputs.want("--bmp", request.bmp);
    if (int status = outputs.check(file, request.file, err); status != 0) return status;
    std::optional<ParsedPicture> parsed = readPicture(request.file, file, err);
    if (!parsed) return 1;
    TrueColourBitmap words, bitmap;
    std::vector<std::string> damage;
    std::string problem = packingProblem(*parsed, request.packing);
    if (problem.empty())
        problem = loadTrueColourPicture(*parsed, request.packing.value_or(Packing::Rgb555), words, bitmap, damage);
    if (problem.empty()) problem = checkWidth(request.operations, bitmap.width());
    if (!problem.empty()) {
        sayProblem(err, request.file, problem);
        return 1;
    }

    for (const RowOperation& op : request.operations) apply(op, bitmap);

    outputs.write("--window", "window", [&bitmap](OutputSink& sink) {
        std::vector<std::uint8_t> rgb;
        if (std::string problem = showOnWindow(bitmap, 24, rgb); !problem.empty()) return problem;
        return writePngOutput(rgb, bitmap.width(), bitmap.height(), sink);
    }, err);
    outputs.write("--bmp", "bitmap", [&bitmap](OutputSink& sink) {
        return writeBmp(bitmap.packed(), RowBitmapHeadBytes, sink);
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
