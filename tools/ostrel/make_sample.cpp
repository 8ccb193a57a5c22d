// Writes the project's own sample GIF: a 320 x 200 landscape in 256 colours
// drawn from gradients and shapes (interlaced), and a second frame with a
// transparent colour that lays a rainbow ring and a star over it.
//
//   ostrel_make_sample OUT.gif
#include <gif_lib.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int Width = 320, Height = 200;
constexpr int OverlayLeft = 24, OverlayTop = 16, OverlayWidth = 150, OverlayHeight = 120;
constexpr int Transparent = 255;
constexpr double Pi = 3.14159265358979323846;

// Palette: 0-63 sky, 64-127 hills, 128-191 sun, 192-254 rainbow hues, 255 the
// overlay's transparent colour (a grey nothing draws with).
enum : int {
    Sky = 0,
    Hill = 64,
    Sun = 128,
    Rainbow = 192
};

// Blends two colours channel by channel: t = 0 gives a, t = 1 gives b. t has to stay within 0 to 1
// for the result to fit a byte.
GifColorType mix(double t, GifColorType a, GifColorType b) {
    auto lerp = [t](int x, int y) { return static_cast<GifByteType>(std::lround(x + (y - x) * t)); };
    return {lerp(a.Red, b.Red), lerp(a.Green, b.Green), lerp(a.Blue, b.Blue)};
}

GifColorType hue(double h) {  // h in [0, 1): fully saturated colour
    // Each channel is a ramp with a flat top, cut to 0..1 below. For h = 0 the raw values are r =
    // 2, g = 0 and b = -2, which become pure red.
    double r = std::fabs(h * 6 - 3) - 1, g = 2 - std::fabs(h * 6 - 2), b = 2 - std::fabs(h * 6 - 4);
    auto c = [](double v) { return static_cast<GifByteType>(std::lround(255 * std::fmin(1, std::fmax(0, v)))); };
    return {c(r), c(g), c(b)};
}

std::vector<GifColorType> palette() {
    std::vector<GifColorType> p(256);
    for (int i = 0; i < 64; ++i) {
        // Dividing by 63 makes t reach exactly 1 at the last entry, so both end colours of a ramp
        // appear.
        double t = i / 63.0;
        p[Sky + i] = mix(t, {10, 20, 90}, {200, 230, 255});
        p[Hill + i] = mix(t, {10, 60, 20}, {150, 230, 90});
        // The sun ramp has two halves that meet at orange: entry 31 (t about 0.49) still uses the
        // first, entry 32 the second.
        p[Sun + i] = t < 0.5 ? mix(t * 2, {200, 30, 10}, {255, 140, 0})
                             : mix(t * 2 - 1, {255, 140, 0}, {255, 250, 170});
    }
    // Only 63 hues, because a 64th would take the transparent entry 255. i / 63 stays below 1, so
    // the red at the start is not repeated at the end.
    for (int i = 0; i < 63; ++i) p[Rainbow + i] = hue(i / 63.0);
    p[Transparent] = {128, 128, 128};
    return p;
}

// Rounds first, then holds the result within lo..hi, so a shade can't run into the neighbouring
// palette range.
int clampIndex(double v, int lo, int hi) { return static_cast<int>(std::fmin(hi, std::fmax(lo, std::lround(v)))); }

std::vector<GifByteType> landscape() {
    std::vector<GifByteType> px(Width * Height);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            int v;
            // The far ridge stays between rows 101 and 155 and the near one between 148 and 172,
            // so both lie above the hue strip at row 184.
            double ridge = 128 + 18 * std::sin(x / 37.0) + 9 * std::sin(x / 13.0 + 1);
            double near = 160 + 12 * std::sin(x / 29.0 + 2);
            double sunDist = std::hypot(x - 236.0, y - 58.0);
            // The first match wins, from the front of the scene to the back: strip, near hill, far
            // hill, sun, sky.
            if (y >= 184) {
                // The last column gives 319 * 63 / 320 = 62, so the strip ends at entry 254 and
                // never uses the transparent 255.
                v = Rainbow + x * 63 / Width;  // a strip of every hue
            } else if (y > near) {
                // Darkens downwards from shade 50, with 6 added on alternate 8 x 8 squares: 10
                // rows below the edge the shade is 38 or 44.
                v = Hill + clampIndex(50 - (y - near) * 1.2 + ((x / 8 + y / 8) % 2) * 6, 0, 63);
            } else if (y > ridge) {
                v = Hill + clampIndex(20 + (y - ridge) * 0.8, 0, 63);
            } else if (sunDist < 34) {
                // Brightest at the centre, shade 63, falling to 0 at the rim; halfway out, at
                // distance 17, 31.5 rounds to 32.
                v = Sun + clampIndex(63 * (1 - sunDist / 34), 0, 63);
            } else {
                v = Sky + clampIndex(y * 63.0 / 150 + 3 * std::sin(x / 50.0), 0, 63);
            }
            px[y * Width + x] = static_cast<GifByteType>(v);
        }
    return px;
}

std::vector<GifByteType> overlay() {
    std::vector<GifByteType> px(OverlayWidth * OverlayHeight, Transparent);
    double cx = OverlayWidth / 2.0, cy = OverlayHeight / 2.0;
    for (int y = 0; y < OverlayHeight; ++y)
        for (int x = 0; x < OverlayWidth; ++x) {
            // Measured from pixel centres, so the shapes are symmetric about (75, 60). The ring's
            // outer radius of 58 fits within the half height of 60.
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = std::hypot(dx, dy);
            double angle = std::atan2(dy, dx);
            // A five-pointed star: radius swings between 14 and 34 with the angle.
            double star = 24 + 10 * std::cos(5 * angle + Pi / 2);
            // The star reaches at most radius 34 and the ring starts at 46, so the gap between
            // them stays transparent. Ring shades stop at 62, because 63 would be the transparent
            // entry.
            GifByteType v = Transparent;
            if (r >= 46 && r < 58)
                v = static_cast<GifByteType>(Rainbow + clampIndex((angle + Pi) / (2 * Pi) * 62, 0, 62));
            else if (r < star)
                v = static_cast<GifByteType>(Sun + clampIndex(63 - r * 1.5, 0, 63));
            px[y * OverlayWidth + x] = v;
        }
    return px;
}

// EGifPutLine takes rows in the order they are stored in the file, so the caller has to pass the
// same interlaced flag here as to EGifPutImageDesc.
bool putRows(GifFileType* gif, std::vector<GifByteType>& px, int width, int height, bool interlaced) {
    auto put = [&](int y) { return EGifPutLine(gif, &px[y * width], width) == GIF_OK; };
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            if (!put(y)) return false;
        return true;
    }
    // Interlaced rows go out in pass order: every 8th from 0, every 8th from
    // 4, every 4th from 2, every 2nd from 1.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    // Each row goes out exactly once: for a height of 10 the passes send 0 8, then 4, then 2 6,
    // then 1 3 5 7 9.
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            if (!put(y)) return false;
    return true;
}

// Once the file is open, ok carries the result: a failed step skips the later gif output, but
// closing and freeing still happen.
bool write(const char* path) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path, false, &error);
    if (!gif) return false;
    // Selects GIF89a, which the graphics control extension below belongs to; it has to be set
    // before the screen descriptor writes the header.
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> colours = palette();
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    bool ok = map && EGifPutScreenDesc(gif, Width, Height, 8, Sky + 20, map) == GIF_OK;

    std::vector<GifByteType> base = landscape();
    // The null colour map makes the frame use the global palette.
    ok = ok && EGifPutImageDesc(gif, 0, 0, Width, Height, true, nullptr) == GIF_OK;
    ok = ok && putRows(gif, base, Width, Height, true);

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    // Counted in hundredths of a second, so 50 is half a second.
    control.DelayTime = 50;
    control.TransparentColor = Transparent;
    GifByteType extension[4];
    std::size_t length = EGifGCBToExtension(&control, extension);
    // A graphics control extension applies to the next image, so it has to come directly before
    // the overlay's descriptor.
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;

    std::vector<GifByteType> top = overlay();
    ok = ok && EGifPutImageDesc(gif, OverlayLeft, OverlayTop, OverlayWidth, OverlayHeight, false, nullptr) == GIF_OK;
    ok = ok && putRows(gif, top, OverlayWidth, OverlayHeight, false);

    // The close stands first in the condition so that it runs even after a failure.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ostrel_make_sample OUT.gif\n");
        return 2;
    }
    // Written beside the target and renamed, so a failed run leaves no half file.
    std::string temporary = std::string(argv[1]) + ".part";
    // umask can be read only by setting it, so it is set to 0 and put straight back.
    mode_t mask = umask(0);
    umask(mask);
    // The order matters: the rename is reached only after the file is complete and has its
    // permissions. With a umask of 022 these are 0644.
    if (!write(temporary.c_str()) || chmod(temporary.c_str(), 0666 & ~mask) != 0 ||
        std::rename(temporary.c_str(), argv[1]) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "ostrel_make_sample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
