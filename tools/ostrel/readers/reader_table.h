// The one table of the formats the viewer reads. A file goes to a reader by
// its first bytes: the formats with a magic are tried first, then PCX (whose
// one-byte mark needs a sound header to be sure), then Targa, which has no
// magic and is taken only on a strict header check. A file none is sure of
// goes by its name where a format has no magic (a Targa file's ".tga"),
// else to the first reader that finds it likely, so that a damaged file
// still gets its own reader's message.
#pragma once

#include "readers/gif_file.h"
#include "readers/pcx_file.h"
#include "readers/raster_frames.h"
#include "readers/raster_image.h"
#include "readers/targa_file.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace ostrel {

// What a reader gives: the structure of a file that the library decodes
// (GIF, PCX: their data is read from the open file), the pixels
// themselves, or the frames of a file whose pixels the viewer decodes
// frame by frame (an animated WebP file, a TIFF file of several pages).
using PictureContent = std::variant<GifFile, PcxFile, TargaImage, RasterImage, RasterFrames>;

struct ContentReadResult {
    std::optional<PictureContent> content;
    std::string error;  // why the file cannot be used at all (one line, no name)
};

enum class Match {
    No,
    Likely,
    Sure
};

struct ReaderEntry {
    const char* name;  // "GIF", "PCX", "Targa", ...
    Match (*sniff)(std::span<const std::uint8_t> bytes);
    const char* extension;  // a name that ends in ".EXTENSION" makes the format likely; or null
    ContentReadResult (*read)(std::span<const std::uint8_t> wholeFile);
};

// Every entry, in the order they are tried.
std::span<const ReaderEntry> readerTable();

// The reader for a file of these bytes and this name; null when none takes it.
const ReaderEntry* readerFor(std::span<const std::uint8_t> bytes, std::string_view name);

struct PictureReadResult {
    const ReaderEntry* reader = nullptr;  // set when one took the file
    std::optional<PictureContent> content;
    std::string error;
};

// readerFor and its read; an unknown file is "not a GIF, PCX, ... file".
PictureReadResult readPictureFile(std::span<const std::uint8_t> bytes, std::string_view name);

}  // namespace ostrel
