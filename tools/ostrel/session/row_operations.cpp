/*
 * Runs one change over a 24-bit bitmap by calling the library's export for it row after row, and
 * supplies the text and the width limit that belong to each change. The width is not tested again
 * while the rows are changed, so checkWidth has to have returned an empty string first.
 */
#include "session/row_operations.h"

#include <rastel/rastel.h>

namespace ostrel {
namespace {

// The library's row buffer holds 19204 bytes: one 24-bit row of up to 6401
// pixels, or the two rows of a mosaic of up to 3200.
constexpr std::uint32_t MaxRowWidth = 6401;
// Two rows of 3200 pixels take 2 x 9600 = 19200 bytes; at 3201 pixels they would need 19206, more
// than the buffer has.
constexpr std::uint32_t MaxMosaicWidth = 3200;

}  // namespace

std::string describe(const RowOperation& op) {
    // The mask is printed as its number, so 5 (blue and red) gives "brightness 90 (channels 5)".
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
        // The limit depends on the operation, and the first one exceeded is reported: at 4000
        // pixels grey passes and a mosaic after it is refused.
        const std::uint32_t most = op.kind == RowOperation::Kind::Mosaic ? MaxMosaicWidth : MaxRowWidth;
        if (width > most)
            return "the picture is " + std::to_string(width) + " pixels wide; " + describe(op) + " takes at most " +
                   std::to_string(most);
    }
    return {};
}

void apply(const RowOperation& op, const TrueColourBitmap& bitmap) {
    // The row exports below receive only a width and a row number, so the bitmap and the buffer
    // must be handed to the library before the loop.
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
            case RowOperation::Kind::Grey: TRUEGRAY(width, row); break;
            case RowOperation::Kind::Mosaic:
                // Called on even rows that have a row after them. Of 5 rows, 0 with 1 and 2 with 3
                // are combined and row 4 stays as it is; without the second test the last call
                // would reach past the bitmap.
                if (r % 2 == 0 && r + 1 < rows) ZTCONCENTRATE(width, row, 0, 0);
                break;
        }
    }
}

}  // namespace ostrel
