#include "desktop/picture_source.h"

#include "readers/reader_table.h"
#include "session/picture_render.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace ostrel {

PictureSource::PictureSource() = default;
PictureSource::~PictureSource() = default;

std::string PictureSource::open(const std::string& path) {
    if (std::string problem = openInputFile(path, file_); !problem.empty()) return problem;
    PictureReadResult read = readPictureFile(file_.bytes, path);
    if (!read.content) return read.error;
    picture_ = ParsedPicture{path, read.reader, std::move(*read.content), file_.fd};
    const GifFile* gif = std::get_if<GifFile>(&picture_->content);
    frames_ = gif ? gif->frames.size() : 1;
    if (frames_ == 0) return "no image in the file";
    return {};
}

std::uint16_t PictureSource::delay(std::size_t frame) const {
    const GifFile* gif = picture_ ? std::get_if<GifFile>(&picture_->content) : nullptr;
    return gif && frame < gif->frames.size() ? gif->frames[frame].delayCentiseconds : 0;
}

ShownFrame PictureSource::render(int depth, std::size_t frame) {
    ShownFrame shown;
    if (!picture_) {
        shown.error = "no picture";
        return shown;
    }
    RenderOptions options;
    options.depth = depth;
    options.lastFrame = frame;
    RenderOutcome outcome = renderPicture(*picture_, options);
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

bool looksLikePicture(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    std::array<std::uint8_t, 512> head{};
    const ssize_t got = read(fd, head.data(), head.size());
    close(fd);
    if (got <= 0) return false;
    return readerFor(std::span<const std::uint8_t>(head.data(), static_cast<std::size_t>(got)), path) != nullptr;
}

}  // namespace ostrel
