// The structure of a GIF file, read the way the viewer reads it before it
// hands the coded data of one image to the decoder: header, logical screen,
// colour tables, extensions, image descriptors and the extent of each image's
// data sub-blocks. Pixels are not decoded here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

using ColourTable = std::vector<Rgb>;

struct GifFrame {
    std::uint16_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::optional<ColourTable> localTable;
    bool localTableSorted = false;
    std::optional<std::uint8_t> transparentIndex;  // from the graphic control extension
    std::uint8_t disposal = 0;                     // reported, not applied
    std::uint16_t delayCentiseconds = 0;
    std::uint8_t minCodeSize = 0;  // the LZW minimum code size byte
    std::uint64_t dataOffset = 0;  // file offset of the first sub-block's length byte
    std::uint64_t dataLength = 0;  // bytes of all sub-blocks, length bytes included, up to the terminator
    bool dataTruncated = false;    // the file ended before the zero-length terminator
};

// A file of many tiny frames would otherwise cost far more memory than bytes:
// frames after this many are not read.
constexpr std::size_t MaxGifFrames = 100000;

struct GifFile {
    std::string version;  // "87a" or "89a"
    std::uint16_t screenWidth = 0, screenHeight = 0;
    std::uint8_t colourResolution = 0;  // bits per primary colour, 1 to 8
    std::uint8_t backgroundIndex = 0;
    std::uint8_t aspectByte = 0;
    std::optional<ColourTable> globalTable;
    bool globalTableSorted = false;
    std::vector<GifFrame> frames;
    // How many times to play the animation again after the first time, from
    // the looping application extension (NETSCAPE2.0 or ANIMEXTS1.0); 0
    // plays it for ever, none plays it once.
    std::optional<std::uint16_t> loopCount;
    bool hasTrailer = false;
    bool moreFramesThanRead = false;  // reading stopped at MaxGifFrames
    // Why reading stopped before the trailer, when it did; frames read before
    // that point are complete and usable.
    std::string stoppedEarly;
};

struct GifParseResult {
    std::optional<GifFile> file;
    std::string error;  // set when file is empty: why the file cannot be used at all
};

// Reads the structure from the whole file's bytes. Never reads outside them.
GifParseResult parseGif(std::span<const std::uint8_t> bytes);

// The colour table that applies to a frame: its local table, else the global
// table, else a grey ramp (entry i = i, i, i), as no table is given.
ColourTable frameColours(const GifFile& gif, const GifFrame& frame);

// The background index to fill the screen with: the logical screen's, when a
// global table gives it a meaning, else 0.
std::uint8_t backgroundIndex(const GifFile& gif);

}  // namespace ostrel
