// What the readers of the formats without a library decoder (Targa, BMP,
// PNG, JPEG) give: one picture of RGBA pixels, rows from the top, and when
// the file holds a colour table of at most 256 entries, the index of every
// pixel and that table too, so that the viewer can show it through the
// palette as it shows GIF files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

struct RgbaColour {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    friend bool operator==(const RgbaColour&, const RgbaColour&) = default;
};

struct RasterImage {
    std::uint32_t width = 0, height = 0;
    // Four bytes a pixel (red, green, blue, alpha), rows from the top, no
    // padding: width * height * 4 bytes.
    std::vector<std::uint8_t> rgba;
    // Whether any pixel is less than opaque (alpha below 255).
    bool hasAlpha = false;
    // For colour-mapped files (BMP of 1, 4 or 8 bits, Targa type 1, PNG of
    // colour type 3 and grey files of 8 bits or fewer): the colour table
    // and one index a pixel (rows from the top); empty otherwise.
    std::vector<RgbaColour> colourTable;
    std::vector<std::uint8_t> indices;
    // Set when the file was readable but its pixel data was damaged (cut
    // short, a run past the end): what is missing is left transparent black
    // and the viewer shows the rest, then says so and exits 1.
    std::string damage;
    // One line for `ostrel info`: format and its kind, e.g.
    // "BMP, Windows 3 header, 8 bits a pixel, RLE8, bottom-up".
    std::string description;
};

struct RasterReadResult {
    std::optional<RasterImage> image;
    std::string error;  // why the file cannot be used at all (one line, no name)
};

// Pictures larger than this in either side, or in all, are refused with a
// one-line message before their pixels are read.
constexpr std::uint32_t MaxRasterSide = 8192;
constexpr std::uint64_t MaxRasterPixels = std::uint64_t{8192} * 8192;

// Why a picture of this size cannot be read ("nothing to show: ...",
// "picture too large to hold: ..."); empty when it can.
std::string rasterSizeProblem(std::uint64_t width, std::uint64_t height);

// rasterSizeProblem, and pictures of more than `mostPixels` refused too
// (the fuzz targets lower it to keep each run fast).
std::string rasterSizeProblem(std::uint64_t width, std::uint64_t height, std::uint64_t mostPixels);

// A picture of this size (checked by rasterSizeProblem first), every pixel
// transparent black until the reader sets it.
RasterImage blankRaster(std::uint32_t width, std::uint32_t height);

// Sets hasAlpha from the pixels.
void noteAlpha(RasterImage& image);

// For colour-mapped pictures: makes the table `entries` long (missing
// entries opaque black) so that every index a reader may store has one.
void padColourTable(RasterImage& image, std::size_t entries);

// Pixel `pixel` (row-major from the top) takes `index` and its colour,
// which must be in the table.
inline void putIndex(RasterImage& image, std::size_t pixel, std::uint8_t index) {
    const RgbaColour& c = image.colourTable[index];
    image.indices[pixel] = index;
    std::uint8_t* to = &image.rgba[4 * pixel];
    to[0] = c.red;
    to[1] = c.green;
    to[2] = c.blue;
    to[3] = c.alpha;
}

// Cuts the table back to `fileEntries` or to one past the highest index
// stored, whichever is more.
void trimColourTable(RasterImage& image, std::size_t fileEntries);

}  // namespace ostrel
