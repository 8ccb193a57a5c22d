/*
 * Size checks and colour table upkeep shared by the picture readers. A size is checked before
 * blankRaster allocates for it; the table is padded before indices are stored and trimmed
 * afterwards, once the highest index is known.
 */
#include "readers/raster_image.h"

#include <algorithm>

namespace ostrel {

std::string rasterSizeProblem(std::uint64_t width, std::uint64_t height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    if (width == 0 || height == 0) return "nothing to show: the image is " + size;
    // The sides are tested first, so the product is formed only when it is at most 8192 * 8192 and
    // cannot overflow.
    if (width > MaxRasterSide || height > MaxRasterSide || width * height > MaxRasterPixels)
        return "picture too large to hold: " + size + " pixels (at most " + std::to_string(MaxRasterSide) + " x " +
               std::to_string(MaxRasterSide) + ")";
    return {};
}

std::string rasterSizeProblem(std::uint64_t width, std::uint64_t height, std::uint64_t mostPixels) {
    std::string problem = rasterSizeProblem(width, height);
    if (problem.empty() && width * height > mostPixels)
        problem = "picture too large to hold: " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels (at most " + std::to_string(mostPixels) + " pixels)";
    return problem;
}

RasterImage blankRaster(std::uint32_t width, std::uint32_t height) {
    RasterImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(std::size_t{width} * height * 4, 0);
    return image;
}

void noteAlpha(RasterImage& image) {
    image.hasAlpha = false;
    // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4)
        if (image.rgba[i] != 255) {
            image.hasAlpha = true;
            return;
        }
}

void padColourTable(RasterImage& image, std::size_t entries) {
    if (image.colourTable.size() < entries) image.colourTable.resize(entries, RgbaColour{});
}

void trimColourTable(RasterImage& image, std::size_t fileEntries) {
    std::size_t used = 0;
    // Indices up to 5 with fileEntries 4 keep 6 entries; the min below stops the resize from
    // growing the table.
    for (std::uint8_t index : image.indices) used = std::max<std::size_t>(used, std::size_t{index} + 1);
    image.colourTable.resize(std::min(image.colourTable.size(), std::max(used, fileEntries)));
}

}  // namespace ostrel
