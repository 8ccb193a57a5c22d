/*
 * Reads a picture file through the reader table and answers questions about the result without the
 * caller needing to know its format. readPicture turns a read result into a ParsedPicture, or
 * reports the reader's error and gives nothing. The other functions look into the content variant:
 * the frame count sets the range of frame numbers that pictureColourTable accepts, and
 * packingProblem checks an option against the content. None of them changes the picture.
 */
#include "picture/picture.h"

#include "base/shown_name.h"

#include <algorithm>
#include <ostream>

namespace ostrel {
namespace {

// Joins several lambdas into one visitor. The using declaration brings their call operators into
// one overload set, so std::visit picks by content type, and a type that no lambda accepts fails
// to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

std::optional<ParsedPicture> readPicture(const std::string& name, const InputFile& file, std::ostream& err) {
    PictureReadResult read = readPictureFile(file.bytes, name);
    if (!read.content) {
        sayProblem(err, name, read.error);
        return std::nullopt;
    }
    // The descriptor is copied as a plain number and ParsedPicture does not close it, so it is of
    // use only while the file stays open elsewhere.
    return ParsedPicture{name, read.reader, std::move(*read.content), file.fd};
}

std::size_t pictureFrameCount(const ParsedPicture& picture) {
    if (const GifFile* gif = std::get_if<GifFile>(&picture.content)) return gif->frames.size();
    if (const RasterFrames* frames = std::get_if<RasterFrames>(&picture.content)) return frames->frames.size();
    return 1;
}

std::optional<ColourTable> pictureColourTable(const ParsedPicture& picture, std::size_t frame, std::string& problem) {
    const std::size_t frames = pictureFrameCount(picture);
    // Frames count from 0, so frame 3 of 3 is refused. The max lets frame 0 through for a GIF
    // without frames, whose global table can still be given.
    if (frame >= std::max<std::size_t>(frames, 1)) {
        problem = "frame " + std::to_string(frame) + " requested, but the file has " + std::to_string(frames) +
                  (frames == 1 ? " frame" : " frames");
        return std::nullopt;
    }
    return std::visit(Overloaded{[frame](const GifFile& gif) -> std::optional<ColourTable> {
                                     if (frame < gif.frames.size() && gif.frames[frame].localTable)
                                         return gif.frames[frame].localTable;
                                     if (gif.globalTable) return gif.globalTable;
                                     // Reached only when neither the frame nor the file has a
                                     // table. Returning nothing from here on leaves `problem`
                                     // untouched, which tells "no table" from "no such frame".
                                     if (!gif.frames.empty() && gif.frames[0].localTable)
                                         return gif.frames[0].localTable;
                                     return std::nullopt;
                                 },
                                 [](const PcxFile& pcx) -> std::optional<ColourTable> {
                                     if (pcx.trueColour()) return std::nullopt;
                                     return pcxColours(pcx);
                                 },
                                 [](const TargaImage&) -> std::optional<ColourTable> { return std::nullopt; },
                                 [](const RasterFrames&) -> std::optional<ColourTable> { return std::nullopt; },
                                 [](const RasterImage& raster) -> std::optional<ColourTable> {
                                     if (raster.colourTable.empty()) return std::nullopt;
                                     ColourTable table;
                                     for (const RgbaColour& c : raster.colourTable)
                                         table.push_back({c.red, c.green, c.blue});
                                     return table;
                                 }},
                      picture.content);
}

std::string packingProblem(const ParsedPicture& picture, const std::optional<Packing>& packing) {
    if (!packing) return {};
    const TargaImage* targa = std::get_if<TargaImage>(&picture.content);
    if (!targa) return "--packing is for 16-bit Targa files; this is not a Targa file";
    if (targa->bitsPerPixel != 16)
        return "--packing is for 16-bit Targa files; this one has " + std::to_string(targa->bitsPerPixel) +
               " bits a pixel";
    return {};
}

}  // namespace ostrel
