/*
 * Draws a picture, its background and lines of text on an off-screen session display, then shows
 * that display on the desktop. make must succeed first, because the drawing methods return at once
 * without a session. After that the usual path is draw, drawText over it if wanted, then present;
 * pixels reads the result back. All of them share the session and the size that make stored.
 */
#include "desktop/viewer_window.h"

#include "desktop/info_layout.h"

#include "session/colour_setup.h"
#include "session/rgb_on_window.h"

#include <rastel/rastel.h>
#include <win16/screen.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace ostrel {
namespace {

// Text keeps this far from the window's edges, with this much between lines.
constexpr std::uint32_t TextMargin = 4;
constexpr std::uint32_t TextLeading = 2;

}  // namespace

// A failed open leaves no session at all, since the old one is already gone; size_ then still
// holds the earlier size.
bool ViewerWindow::make(PixelSize size, std::string& problem) {
    session_.reset();  // the old display goes before the new one is made
    auto session = std::make_unique<Session>();
    if (!session->open(24, {size.width, size.height}, problem)) return false;
    session_ = std::move(session);
    size_ = size;
    return true;
}

// Empty strips are skipped here, so callers need not test for them. The values are narrowed to 16
// bits, so coordinates and sides have to stay within 32767.
void ViewerWindow::fill(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0) return;
    ZTFILLRECT(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(w),
               static_cast<std::int16_t>(h), 0, 0, 0);
}

void ViewerWindow::draw(const std::vector<std::uint8_t>& rgb, PixelSize picture, const Placement& at, Rgb background) {
    if (!session_) return;
    // The part of the window the picture covers.
    const std::int64_t left = std::max<std::int64_t>(at.x, 0), top = std::max<std::int64_t>(at.y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{at.x} + picture.width, size_.width);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{at.y} + picture.height, size_.height);
    // False when the picture lies wholly outside the window or has an empty side; then the whole
    // window is background.
    const bool covers = left < right && top < bottom;
    // The background is palette entry 0 of a one-colour table.
    {
        // The inner block ends the life of this colour setup before drawRgb draws the picture.
        ColourSetup colours(24, session_->dc(), session_->display());
        colours.load(ColourTable{background}, static_cast<std::int32_t>(size_.width), 0);
        XSETWINPARMS(1, 0, session_->dc(), 0, static_cast<std::int16_t>(size_.height), 0, 0, 0,
                     static_cast<std::int32_t>(size_.width));
        if (!covers) {
            fill(0, 0, size_.width, size_.height);
        } else {
            const auto l = static_cast<std::uint32_t>(left), t = static_cast<std::uint32_t>(top);
            const auto r = static_cast<std::uint32_t>(right), b = static_cast<std::uint32_t>(bottom);
            // Four strips surround the picture without overlapping it. With a 200 x 100 window and
            // a 100 x 50 picture at (50, 25), they are 200 x 25 above and below, and 50 x 50 at
            // the left and right.
            fill(0, 0, size_.width, t);
            fill(0, b, size_.width, size_.height - b);
            fill(0, t, l, b - t);
            fill(r, t, size_.width - r, b - t);
        }
    }
    // Only the visible part is drawn: a corner at x = -30 gives left = 0 and a first picture
    // column of 0 - (-30) = 30.
    if (covers)
        drawRgb(session_->dc(), static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), rgb, picture.width,
                picture.height, static_cast<std::uint32_t>(left - at.x), static_cast<std::uint32_t>(top - at.y),
                static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top));
}

void ViewerWindow::drawText(const std::string& path, const std::vector<std::string>& lines) {
    if (!session_) return;
    HDC dc = session_->dc();
    SetTextColor(dc, 0x00FFFFFF);
    SetBkColor(dc, 0);
    SetBkMode(dc, OPAQUE);
    // GetTextExtent packs the width into the low 16 bits and the height into the high 16, and
    // takes a 16-bit count, so longer text is cut for measuring.
    const TextWidth widthOf = [dc](std::string_view text) {
        const auto count = static_cast<std::int16_t>(std::min<std::size_t>(text.size(), INT16_MAX));
        return GetTextExtent(dc, text.data(), count) & 0xFFFF;
    };
    // The minimum of 1 keeps the line height, a divisor below, above zero.
    const std::uint32_t lineHeight = std::max<std::uint32_t>(GetTextExtent(dc, "X", 1) >> 16, 1) + TextLeading;
    // The last line needs no leading after it, so one is added back before dividing: height 200
    // and line height 18 give (200 - 4 + 2) / 18 = 11 lines.
    const TextRoom room{size_.width > 2 * TextMargin ? size_.width - 2 * TextMargin : 1,
                        size_.height > TextMargin ? (size_.height - TextMargin + TextLeading) / lineHeight : 0};
    std::int64_t y = TextMargin;
    for (const std::string& line : layOutInfo(path, lines, room, widthOf)) {
        if (y >= size_.height) break;
        TextOut(dc, TextMargin, static_cast<std::int16_t>(y), line.c_str(),
                static_cast<std::int16_t>(std::min<std::size_t>(line.size(), INT16_MAX)));
        y += lineHeight;
    }
}

void ViewerWindow::present(const std::string& title) {
    if (!session_) return;
    Win16ShowDisplay(session_->display());
    Win16FlushScreen();
    Win16ReleaseScreen();
    Win16SetScreenTitle(title.c_str());
}

// Gives an empty vector when there is no session or the snapshot fails, so callers can tell
// failure by its size.
std::vector<std::uint8_t> ViewerWindow::pixels() const {
    std::vector<std::uint8_t> rgb(std::size_t{3} * size_.width * size_.height);
    if (!session_ || !Win16SnapshotWindow(session_->window(), rgb.data(), static_cast<std::uint32_t>(rgb.size())))
        rgb.clear();
    return rgb;
}

}  // namespace ostrel
