#include "desktop/picture_source.h"

#include "readers/gif_file.h"
#include "readers/image_kind.h"
#include "session/colour_setup.h"
#include "session/pcx_render.h"
#include "session/render.h"
#include "session/true_colour_picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace ostrel {

PictureSource::PictureSource() = default;
PictureSource::~PictureSource() = default;

std::string PictureSource::open(const std::string& path) {
    path_ = path;
    if (std::string problem = openInputFile(path, file_); !problem.empty()) return problem;
    if (isTargaInput(path, file_.bytes)) {
        kind_ = "Targa";
        frames_ = 1;
        return {};
    }
    switch (imageKind(file_.bytes)) {
    case ImageKind::Pcx:
        kind_ = "PCX";
        frames_ = 1;
        return {};
    case ImageKind::Gif: {
        GifParseResult parsed = parseGif(file_.bytes);
        if (!parsed.file) return parsed.error;
        if (parsed.file->frames.empty()) return "no image in the file";
        kind_ = "GIF";
        gif_ = std::make_unique<GifFile>(std::move(*parsed.file));
        frames_ = gif_->frames.size();
        return {};
    }
    case ImageKind::Unknown: break;
    }
    return "not a picture the viewer reads";
}

std::uint16_t PictureSource::delay(std::size_t frame) const {
    return gif_ && frame < gif_->frames.size() ? gif_->frames[frame].delayCentiseconds : 0;
}

ShownFrame PictureSource::render(int depth, std::size_t frame) {
    ShownFrame shown;
    RenderOptions options;
    options.depth = depth;
    options.lastFrame = frame;
    if (gif_ || imageKind(file_.bytes) == ImageKind::Pcx) {
        RenderOutcome outcome = gif_ ? renderGif(file_.fd, *gif_, options) : renderPcxFile(file_.fd, file_.bytes, options);
        if (!outcome.picture) {
            shown.error = outcome.error;
            return shown;
        }
        shown.width = outcome.picture->width;
        shown.height = outcome.picture->height;
        shown.rgb = std::move(outcome.picture->windowRgb);
        shown.damage = std::move(outcome.picture->damage);
        shown.stoppedByEscape = outcome.picture->stoppedByEscape;
        return shown;
    }
    TargaParseResult parsed = parseTarga(file_.bytes);
    if (!parsed.image) {
        shown.error = parsed.error;
        return shown;
    }
    TrueColourBitmap words, bitmap;
    shown.error = loadTarga(*parsed.image, Packing::Rgb555, words, bitmap);
    if (shown.error.empty()) shown.error = showOnWindow(bitmap, displayBits(depth), shown.rgb);
    if (!parsed.image->damage.empty()) shown.damage.push_back(parsed.image->damage);
    shown.width = bitmap.width();
    shown.height = bitmap.height();
    return shown;
}

bool looksLikePicture(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    std::array<std::uint8_t, 64> head{};
    const ssize_t got = read(fd, head.data(), head.size());
    close(fd);
    if (got <= 0) return false;
    const std::span<const std::uint8_t> bytes(head.data(), static_cast<std::size_t>(got));
    return imageKind(bytes) != ImageKind::Unknown || isTargaInput(path, bytes);
}

}  // namespace ostrel
