/*
 * Turns a parsed picture into a rendered outcome, a 24-bit bitmap or a text report, choosing the
 * path by the type its content holds. GIF and PCX files are decoded from the open descriptor by
 * their own renderers; Targa images are unpacked into a 24-bit bitmap; raster images go through
 * the palette when they have a usable colour table and are blended over the backdrop otherwise. A
 * caller that wants just the bitmap gets GIF and PCX pictures by rendering them at depth 24 and
 * copying the window's colours. Failures come back as error text without a picture, damage as
 * notes beside one.
 */
#include "session/picture_render.h"

#include "readers/gif_info.h"
#include "readers/pcx_info.h"
#include "readers/pcx_scan_lines.h"
#include "session/pcx_render.h"
#include "session/row_render.h"
#include "session/true_colour_picture.h"
#include "session/true_colour_render.h"

#include <sstream>

namespace ostrel {
namespace {

// The picture at full colour, top row first: the colours as the 24-bit
// bitmap holds them (after any repacking), with the stored alpha where the
// file gives eight attribute bits a pixel.
std::vector<std::uint8_t> targaRgba(const TargaImage& image, const TrueColourBitmap& bitmap) {
    // The size_t factor comes first so that the whole product is computed in size_t; width times
    // height alone would be a 32-bit product and could wrap.
    std::vector<std::uint8_t> rgba(std::size_t{4} * image.width * image.height);
    // Both conditions are needed: the alpha is read as the fourth byte of a four-byte pixel, and
    // it counts only when all eight bits are declared as alpha. Otherwise the output is opaque.
    const bool alpha = image.bitsPerPixel == 32 && image.alphaBits == 8;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Rows are stored bottom first and the output runs top first, so in an image of height 3
        // output row 0 is read from row 2. The stored alpha is taken from the same row number as
        // the colours.
        const std::uint32_t r = image.height - 1 - y;
        const std::uint8_t* bgr = bitmap.row(r);
        const std::uint8_t* stored = alpha ? image.row(r) : nullptr;
        std::uint8_t* out = rgba.data() + std::size_t{4} * image.width * y;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // The bitmap holds blue, green, red; the output wants red, green, blue, so the outer
            // two bytes change places.
            out[4 * x] = bgr[3 * x + 2];
            out[4 * x + 1] = bgr[3 * x + 1];
            out[4 * x + 2] = bgr[3 * x];
            out[4 * x + 3] = stored ? stored[4 * x + 3] : 255;
        }
    }
    return rgba;
}

// Joins several lambdas into one visitor by inheriting all their call operators; overload
// resolution then picks the lambda whose parameter matches the type held. A variant type that no
// lambda accepts fails to compile, so a new kind of picture has to be handled at each visit.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets the closure types, which cannot be written out, be deduced from the braces.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string framesShown(std::size_t lastFrame) {
    return lastFrame == 0 ? "frame 0" : "frames 0 to " + std::to_string(lastFrame);
}

// The packing is named for 16-bit pixels alone. A compressed 24-bit image gives "Targa 24-bit
// run-length"; callers that need a comma after it add their own.
std::string targaKind(const TargaImage& image, Packing packing) {
    std::string text = "Targa " + std::to_string(image.bitsPerPixel) + "-bit";
    if (image.bitsPerPixel == 16) text += ' ' + packingName(packing);
    return text + (image.runLength ? " run-length" : "");
}

// A raster image's pixels as a 24-bit bitmap, blended over the backdrop
// where they are less than opaque.
std::string loadRaster(const RasterImage& image, TrueColourBitmap& bitmap, const Backdrop& backdrop) {
    std::vector<std::uint8_t> rgb(std::size_t{3} * image.width * image.height);
    // The loop below reads four bytes for each pixel without further checks, so a shorter buffer
    // has to be turned away here. A longer one is accepted and its tail ignored.
    if (image.rgba.size() < std::size_t{4} * image.width * image.height) return "the picture's pixels are missing";
    for (std::uint32_t y = 0, k = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x, ++k) {
            const std::uint8_t* p = &image.rgba[std::size_t{4} * k];
            std::uint8_t* to = &rgb[std::size_t{3} * k];
            const unsigned a = p[3];
            // The blend below would give the same bytes for an opaque pixel; leaving early spares
            // the backdrop lookup.
            if (a == 255) {
                to[0] = p[0], to[1] = p[1], to[2] = p[2];
                continue;
            }
            const Rgba under = backdrop.at(x, y);
            const unsigned b[3] = {under.red, under.green, under.blue};
            // Adding 127 before the division rounds to the nearest value. With a colour of 200,
            // alpha 128 and a backdrop of 100 the sum is 25600 + 12700 + 127 = 38427, which gives
            // 150. Alpha 0 gives the backdrop exactly, and the largest sum, 65152, still gives
            // 255, so the result fits a byte.
            for (int c = 0; c < 3; ++c) to[c] = static_cast<std::uint8_t>((p[c] * a + b[c] * (255 - a) + 127) / 255);
        }
    return loadRgb(rgb, image.width, image.height, bitmap);
}

// The palette path needs a table of 1 to 256 entries and an index for every pixel. An image that
// misses either condition is drawn from its RGBA pixels instead.
bool colourMapped(const RasterImage& image) {
    return !image.colourTable.empty() && image.colourTable.size() <= 256 &&
           image.indices.size() >= std::size_t{image.width} * image.height;
}

// The outcome has an error and no picture; the callers here test the picture before they add to
// it.
RenderOutcome failed(std::string error) {
    RenderOutcome outcome;
    outcome.error = std::move(error);
    return outcome;
}

// Frames are numbered from 0, so asking a file of 3 frames for frame 3 is already one too many.
std::string noSuchFrame(std::size_t frame, std::size_t frames) {
    return "frame " + std::to_string(frame) + " requested, but the file has " + std::to_string(frames) +
           (frames == 1 ? " frame" : " frames");
}

// A picture the viewer decoded itself: colour-mapped ones through the
// palette, the rest as 24-bit rows over the backdrop.
RenderOutcome renderRaster(const RasterImage& image, const RenderOptions& options, const DisplayReady& displayReady,
                           const std::optional<ZoomRequest>& zoom) {
    std::vector<std::string> damage;
    if (!image.damage.empty()) damage.push_back(image.damage);
    RenderOutcome o;
    if (colourMapped(image)) {
        DecodedRows rows{image.width, image.height, image.indices, {}};
        // Only red, green and blue go into the table: this path does no blending of its own,
        // unlike loadRaster.
        for (const RgbaColour& c : image.colourTable) rows.colours.push_back({c.red, c.green, c.blue});
        o = renderRows(rows, options, damage, displayReady, zoom);
    } else {
        TrueColourBitmap bitmap;
        if (std::string problem = loadRaster(image, bitmap, options.backdrop); !problem.empty())
            return failed(problem);
        // There are no 16-bit source words for a raster image, hence the null pointer.
        o = renderTrueColour(bitmap, nullptr, options, displayReady, zoom);
        // renderTrueColour is not given the damage, so it is set afterwards; renderRows above
        // takes it as an argument.
        if (o.picture) o.picture->damage = damage;
    }
    if (o.picture) {
        o.picture->shownAs = image.description + ',';
        // The picture's own pixels, not yet blended and with their alpha, replace what the
        // renderer put there. The size must match exactly here, while loadRaster is content with a
        // buffer that is at least large enough.
        if (image.rgba.size() == std::size_t{4} * image.width * image.height) o.picture->pictureRgba = image.rgba;
    }
    return o;
}

// Frame `frame` of an animation or a file of pages, or why there is none.
RasterReadResult rasterFrame(const RasterFrames& frames, std::size_t frame) {
    // The range is checked before the frame is asked for, and a number beyond the end comes back
    // as a result without an image, the same shape as a failed read.
    if (frame >= frames.frames.size()) return {std::nullopt, noSuchFrame(frame, frames.frames.size())};
    return frames.frame(frame);
}

}  // namespace

RenderOutcome renderPicture(const ParsedPicture& picture, const RenderOptions& options,
                            const DisplayReady& displayReady, const std::optional<ZoomRequest>& zoom) {
    RenderOutcome outcome = std::visit(
        Overloaded{[&](const GifFile& gif) {
                       RenderOutcome o = renderGif(picture.fd, gif, options, displayReady, zoom);
                       if (o.picture) o.picture->shownAs = framesShown(options.lastFrame);
                       return o;
                   },
                   [&](const PcxFile& pcx) {
                       RenderOutcome o = renderPcx(picture.fd, pcx, options, displayReady, zoom);
                       // renderPcx refuses any lastFrame above 0, so a picture that gets here is
                       // always frame 0.
                       if (o.picture) o.picture->shownAs = framesShown(0);
                       return o;
                   },
                   [&](const TargaImage& image) {
                       TrueColourBitmap words, bitmap;
                       if (std::string problem = loadTarga(image, options.packing, words, bitmap); !problem.empty())
                           return failed(problem);
                       // The 16-bit words go along only when the file has 16 bits a pixel; at
                       // other sizes the 24-bit bitmap is the sole source.
                       RenderOutcome o = renderTrueColour(bitmap, image.bitsPerPixel == 16 ? &words : nullptr, options,
                                                          displayReady, zoom);
                       if (o.picture) {
                           o.picture->shownAs = targaKind(image, options.packing) + ',';
                           // Added to the list rather than assigned, so damage noted by the
                           // renderer is kept.
                           if (!image.damage.empty()) o.picture->damage.push_back(image.damage);
                           if (options.fullColour) o.picture->pictureRgba = targaRgba(image, bitmap);
                       }
                       return o;
                   },
                   [&](const RasterImage& image) {
                       if (options.lastFrame > 0 && colourMapped(image))
                           return failed(noSuchFrame(options.lastFrame, 1));
                       return renderRaster(image, options, displayReady, zoom);
                   },
                   [&](const RasterFrames& frames) {
                       RasterReadResult read = rasterFrame(frames, options.lastFrame);
                       if (!read.image) return failed(read.error);
                       RenderOptions chosen = options;  // the frame is chosen: it is drawn as a picture of one
                       chosen.lastFrame = 0;
                       // A raster image carries a single damage text, so the file's damage is used
                       // only where the frame has none of its own; the frame's is the more exact.
                       if (read.image->damage.empty()) read.image->damage = frames.damage;
                       RenderOutcome o = renderRaster(*read.image, chosen, displayReady, zoom);
                       // Replaces the description that renderRaster set. The number comes from the
                       // caller's options, as the copy passed on has been set to 0.
                       if (o.picture)
                           o.picture->shownAs = frames.description + ", frame " + std::to_string(options.lastFrame) + ',';
                       return o;
                   }},
        picture.content);
    return outcome;
}

// Returns an empty text on success, otherwise the reason. Only a Targa image is given `words` to
// fill; for the other kinds it stays as the caller passed it, and `packing` has no effect.
std::string loadTrueColourPicture(const ParsedPicture& picture, Packing packing, TrueColourBitmap& words,
                                  TrueColourBitmap& bitmap, std::vector<std::string>& damage, std::size_t lastFrame,
                                  const Backdrop& backdrop) {
    // Just these two kinds can hold more than one frame. For the rest a later frame is refused
    // before anything is loaded or any damage is noted.
    if (lastFrame > 0 && !std::holds_alternative<GifFile>(picture.content) &&
        !std::holds_alternative<RasterFrames>(picture.content))
        return noSuchFrame(lastFrame, 1);
    if (const TargaImage* image = std::get_if<TargaImage>(&picture.content)) {
        if (!image->damage.empty()) damage.push_back(image->damage);
        return loadTarga(*image, packing, words, bitmap);
    }
    if (const RasterImage* image = std::get_if<RasterImage>(&picture.content)) {
        if (!image->damage.empty()) damage.push_back(image->damage);
        return loadRaster(*image, bitmap, backdrop);
    }
    if (const RasterFrames* frames = std::get_if<RasterFrames>(&picture.content)) {
        RasterReadResult read = rasterFrame(*frames, lastFrame);
        if (!read.image) return read.error;
        // Both texts are kept here, the file's first, because the caller takes a list;
        // renderPicture has room for one and prefers the frame's.
        if (!frames->damage.empty()) damage.push_back(frames->damage);
        if (!read.image->damage.empty()) damage.push_back(read.image->damage);
        return loadRaster(*read.image, bitmap, backdrop);
    }
    // The library's decoders: the picture as the 24-bit window shows it.
    RenderOptions options;
    // Depth 24 keeps the window's colours from being reduced to a palette. The backdrop has to be
    // passed on because the window's pixels, which are what is copied below, are already composed
    // over it.
    options.depth = 24;
    options.lastFrame = lastFrame;
    options.backdrop = backdrop;
    RenderOutcome outcome = renderPicture(picture, options);
    if (!outcome.picture) return outcome.error;
    // This assignment replaces whatever the list held, whereas the branches above append to it.
    damage = outcome.picture->damage;
    // The window's colours have three bytes a pixel and no alpha, so they can be loaded as they
    // are, with no blending as in loadRaster.
    return loadRgb(outcome.picture->windowRgb, outcome.picture->width, outcome.picture->height, bitmap);
}

// The text and the problem are filled independently: a damaged picture is still described, and an
// empty problem means that none was found.
PictureReport describePicture(const ParsedPicture& picture) {
    PictureReport report;
    std::visit(Overloaded{[&](const GifFile& gif) {
                              report.text = describeGif(gif);
                              // A file without frames is reported as such even if reading also
                              // stopped early, since there is then nothing to show at all.
                              if (gif.frames.empty())
                                  report.problem = "no image in the file";
                              else
                                  report.problem = gif.stoppedEarly;
                          },
                          [&](const PcxFile& pcx) {
                              report.text = describePcx(pcx);
                              PcxPixels decoded;
                              // The header alone cannot tell whether the data is complete, so the
                              // lines are decoded and counted. The damage test needs those counts
                              // and runs only if the decode itself succeeded.
                              report.problem = decodePcxPixels(picture.fd, pcx, decoded, false);
                              if (report.problem.empty())
                                  report.problem = pcxDataDamage(pcx, decoded.linesDecoded, decoded.codedBytesUsed);
                          },
                          [&](const TargaImage& image) {
                              std::ostringstream out;
                              // A description has no render options to take a packing from, so
                              // 16-bit images are named with this fixed one.
                              out << "format: " << targaKind(image, Packing::Rgb555) << ", rows from the "
                                  << (image.topDown ? "top" : "bottom") << ", pixels from the "
                                  << (image.rightToLeft ? "right" : "left") << '\n'
                                  << "image: " << image.width << " x " << image.height << '\n';
                              report.text = out.str();
                              report.problem = image.damage;
                          },
                          [&](const RasterFrames& frames) {
                              std::ostringstream out;
                              // Needs at least one frame: front() on an empty list is undefined.
                              // The size in the heading is that of the first frame, and each
                              // frame's own follows in its line.
                              const RasterFrameInfo& first = frames.frames.front();
                              out << "format: " << frames.description << '\n'
                                  << "image: " << first.width << " x " << first.height << '\n'
                                  << "frames: " << frames.frames.size() << '\n';
                              for (std::size_t k = 0; k < frames.frames.size(); ++k) {
                                  const RasterFrameInfo& f = frames.frames[k];
                                  // Every frame is decoded, to say which are damaged.
                                  RasterReadResult read = frames.frame(k);
                                  // The size comes from the frame list, not from the decoded
                                  // image, so a frame that cannot be read still gets its line,
                                  // without the description and transparency.
                                  out << "frame " << k << ": " << f.width << " x " << f.height;
                                  if (read.image && !read.image->description.empty())
                                      out << ", " << read.image->description;
                                  if (!f.detail.empty()) out << ", " << f.detail;
                                  if (frames.animation) out << ", delay " << f.delayMilliseconds << " ms";
                                  if (read.image) out << ", transparency " << (read.image->hasAlpha ? "yes" : "none");
                                  out << '\n';
                                  // An unreadable frame gives its error, a readable one its
                                  // damage, which may be empty.
                                  const std::string problem = read.image ? read.image->damage : read.error;
                                  // The first frame in trouble is the one reported: with frames 1
                                  // and 3 damaged, the problem names frame 1. The loop goes on
                                  // regardless, so that every frame is listed.
                                  if (report.problem.empty() && !problem.empty())
                                      report.problem = "frame " + std::to_string(k) + ": " + problem;
                              }
                              report.text = out.str();
                              // Damage to the file as a whole takes the place of any single
                              // frame's problem.
                              if (!frames.damage.empty()) report.problem = frames.damage;
                          },
                          [&](const RasterImage& image) {
                              std::ostringstream out;
                              out << "format: " << image.description << '\n'
                                  << "image: " << image.width << " x " << image.height << '\n'
                                  << "colour table: ";
                              if (image.colourTable.empty())
                                  out << "none\n";
                              else
                                  out << image.colourTable.size() << " entries\n";
                              out << "transparency: " << (image.hasAlpha ? "yes" : "none") << '\n';
                              report.text = out.str();
                              report.problem = image.damage;
                          }},
               picture.content);
    return report;
}

}  // namespace ostrel
