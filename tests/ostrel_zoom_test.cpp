// The viewer's zoom (XRESIZE onto a window, from a memory device context or
// a raw file of device rows) and resize (ZTXRESIZE at 8 and 24 bits) over the
// whole corpus, against a nearest-neighbour resize computed here from the
// picture as decoded.
#include <gtest/gtest.h>

#include "outputs/bmp_writer.h"
#include "readers/gif_file.h"
#include "ostrel_gif_oracle.h"
#include "session/picture_resize.h"
#include "session/render.h"
#include "support/shared_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpusGifs() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(testsupport::sharedDir() / "corpus" / "gif"))
        if (e.path().extension() == ".gif") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<ostrel::Picture> render(const fs::path& path, int depth,
                                      const std::optional<ostrel::ZoomRequest>& zoom = std::nullopt) {
    std::vector<std::uint8_t> bytes = oracle::readBytes(path);
    ostrel::GifParseResult parsed = ostrel::parseGif(bytes);
    if (!parsed.file) return std::nullopt;
    const int fd = open(path.c_str(), O_RDONLY);
    ostrel::RenderOutcome outcome = ostrel::renderGif(fd, *parsed.file, {depth, 0, {}, {}}, {}, zoom);
    close(fd);
    return outcome.picture;
}

// Destination pixel (x, y) of a w x h picture resized to width x height
// shows source pixel (x * w / width, y * h / height).
template <typename Source, typename Result>
int countMismatches(std::uint32_t w, std::uint32_t h, std::uint32_t width, std::uint32_t height, Source source,
                    Result result) {
    int wrong = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t sx = std::uint32_t(std::uint64_t{x} * w / width);
            const std::uint32_t sy = std::uint32_t(std::uint64_t{y} * h / height);
            if (source(sx, sy) != result(x, y) && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << ", " << y << " is not source pixel " << sx << ", " << sy;
        }
    return wrong;
}

// Two sizes for each picture: larger in width and smaller in height, and
// the other way about.
std::pair<std::uint32_t, std::uint32_t> zoomSize(std::uint32_t w, std::uint32_t h, bool wider) {
    std::uint32_t width = wider ? w * 3 / 2 + 1 : w / 2 + 1;
    std::uint32_t height = wider ? h * 2 / 3 + 1 : h * 2 + 1;
    return {std::min(width, ostrel::MaxZoomWidth), std::min(height, ostrel::MaxZoomHeight)};
}

TEST(OstrelZoom, EveryDepthAndBothSourcesAgreeWithNearestNeighbour) {
    SKIP_WITHOUT_SHARED("corpus/gif");
    int shown = 0;
    for (const fs::path& file : corpusGifs()) {
        for (int depth : {24, 16, 8, 5, 4, 3}) {
            for (bool viaFile : {false, true}) {
                std::optional<ostrel::Picture> plain = render(file, depth);
                if (!plain) continue;  // a file the viewer refuses
                auto [width, height] = zoomSize(plain->width, plain->height, (shown & 1) == 0);
                std::optional<ostrel::Picture> zoomed = render(file, depth,
                                                               ostrel::ZoomRequest{width, height, viaFile});
                SCOPED_TRACE(::testing::Message() << file.filename() << " at depth " << depth << " to " << width
                                                  << " x " << height << (viaFile ? " from a raw file" : ""));
                ASSERT_TRUE(zoomed);
                ASSERT_EQ(zoomed->zoomRgb.size(), std::size_t{3} * width * height);
                const std::uint32_t w = plain->width;
                auto source = [&](std::uint32_t x, std::uint32_t y) {
                    const std::uint8_t* p = plain->windowRgb.data() + 3 * (std::size_t{y} * w + x);
                    return oracle::Colour{p[0], p[1], p[2]};
                };
                // (A structured binding is captured by copy: clang 14 captures none by reference.)
                auto result = [&, width = width](std::uint32_t x, std::uint32_t y) {
                    const std::uint8_t* p = zoomed->zoomRgb.data() + 3 * (std::size_t{y} * width + x);
                    return oracle::Colour{p[0], p[1], p[2]};
                };
                EXPECT_EQ(countMismatches(w, plain->height, width, height, source, result), 0);
                ++shown;
            }
        }
    }
    EXPECT_GT(shown, 100);
}

TEST(OstrelResize, BothBitmapsAgreeWithNearestNeighbour) {
    SKIP_WITHOUT_SHARED("corpus/gif");
    int resized = 0;
    for (const fs::path& file : corpusGifs()) {
        for (int depth : {24, 8}) {
            std::optional<ostrel::Picture> plain = render(file, depth);
            if (!plain) continue;
            auto [width, height] = zoomSize(plain->width, plain->height, (resized & 1) == 0);
            SCOPED_TRACE(::testing::Message()
                         << file.filename() << " at depth " << depth << " to " << width << " x " << height);
            ostrel::ResizedPicture out;
            ASSERT_EQ(ostrel::resizePicture(*plain, width, height, out), "");
            const std::uint32_t w = plain->width, h = plain->height;
            auto index = [](const std::vector<std::uint8_t>& dib, std::uint32_t dibWidth, std::uint32_t dibHeight) {
                return [&dib, dibWidth, dibHeight](std::uint32_t x, std::uint32_t y) {
                    return dib[ostrel::PackedDibHeadBytes +
                               std::size_t{ostrel::dibStride(dibWidth)} * (dibHeight - 1 - y) + x];
                };
            };
            EXPECT_EQ(countMismatches(w, h, width, height, index(plain->memoryImage, w, h),
                                      index(out.memoryImage, width, height)),
                      0);
            // The colour table goes with the pixels.
            EXPECT_TRUE(std::equal(plain->memoryImage.begin() + 40, plain->memoryImage.begin() + 1064,
                                   out.memoryImage.begin() + 40));
            // The true-colour copy starts from the picture at full colour
            // (a GIF frame composed over its background), which the memory
            // image's table holds only in part.
            const std::size_t stride = (std::size_t{3} * w + 3) & ~std::size_t{3};
            ASSERT_EQ(plain->trueColourDib.size(), 40 + stride * h);
            auto sourceColour = [&](std::uint32_t x, std::uint32_t y) {
                const std::uint8_t* p = plain->trueColourDib.data() + 40 + stride * (h - 1 - y) + 3 * x;
                return oracle::Colour{p[2], p[1], p[0]};
            };
            auto trueColour = [&, width = width](std::uint32_t x, std::uint32_t y) {
                const std::uint8_t* p = out.trueColourRgb.data() + 3 * (std::size_t{y} * width + x);
                return oracle::Colour{p[0], p[1], p[2]};
            };
            EXPECT_EQ(countMismatches(w, h, width, height, sourceColour, trueColour), 0);
            ++resized;
        }
    }
    EXPECT_GT(resized, 40);
}

}  // namespace
