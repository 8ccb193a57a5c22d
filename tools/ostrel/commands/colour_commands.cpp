// `ostrel hsv` and `ostrel fade`: the library's colour analysis and one step
// of its palette fade.
#include "commands/adjust_commands.h"
#include "picture/picture.h"
#include "readers/input_file.h"
#include "outputs/png_output.h"
#include "outputs/run_outputs.h"
#include "base/shown_name.h"

#include <rastel/rastel.h>
#include <win16/win16.h>

#include <array>
#include <cstring>

namespace ostrel {
namespace {

// Codes 1, 2 and 4 are red, green and blue, and a mix is their sum: 1 + 2 = 3 is yellow, 4 + 2 = 6
// is cyan. The range check keeps a code outside 0 to 6 from reading past the table.
std::string colourName(int code) {
    static const std::array<const char*, 7> names = {"none (grey)", "red",     "green", "yellow",
                                                     "blue",        "magenta", "cyan"};
    return code >= 0 && code < 7 ? names[static_cast<std::size_t>(code)] : "unknown";
}

constexpr std::uint32_t FadeBytes = 945;  // 236 records of 4 bytes and the zero
constexpr std::uint32_t SwatchWidth = 4, SwatchHeight = 32;

// The viewer's string buffer for the fade records.
class StringBuffer {
public:
    StringBuffer() {
        // GHND zero-fills the block, so text() finds an empty string if nothing has been written.
        // If the allocation or the lock fails, far_ stays 0.
        handle_ = GlobalAlloc(GHND, FadeBytes);
        if (handle_) far_ = GlobalLock(handle_);
    }
    ~StringBuffer() {
        // Unlocking comes before freeing, and the two checks undo just the steps of the
        // constructor that succeeded.
        if (far_) GlobalUnlock(handle_);
        if (handle_) GlobalFree(handle_);
    }
    FarPtr far() const { return far_; }
    // The zero-terminated string it holds.
    std::vector<std::uint8_t> text() const {
        const std::uint8_t* p = far_ ? Win16Resolve(far_, FadeBytes) : nullptr;
        if (!p) return {};
        // The scan stops at the first zero byte or after FadeBytes, so it stays inside the block
        // even without a terminator. The terminator itself is not copied.
        return {p, p + strnlen(reinterpret_cast<const char*>(p), FadeBytes)};
    }

private:
    HGLOBAL handle_ = 0;
    FarPtr far_ = 0;
};

// A strip of one swatch per record, left to right, as a PNG file.
std::string writeStrip(const std::vector<std::uint8_t>& records, OutputSink& sink) {
    // Whole records only: a cut-off one at the end is dropped by the division. A full set of 236
    // records gives a strip 944 pixels wide.
    const std::uint32_t count = static_cast<std::uint32_t>(records.size() / 4);
    const std::uint32_t width = count * SwatchWidth;
    std::vector<std::uint8_t> rgb(std::size_t{3} * width * SwatchHeight);
    // Four neighbouring columns share a record: x = 9 reads record 2, bytes 8 to 10. The fourth
    // byte, the flags, is not drawn.
    for (std::uint32_t y = 0; y < SwatchHeight; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                rgb[3 * (std::size_t{width} * y + x) + c] = records[4 * (x / SwatchWidth) + c];
    return writePngOutput(rgb, width, SwatchHeight, sink);
}

}  // namespace

int runHsv(const HsvRequest& request, std::ostream& out) {
    // This call must come first: the GETHSV functions take no colour and report on the one
    // analysed here.
    const int smallest = RGB2HSV(static_cast<std::int16_t>(request.red), static_cast<std::int16_t>(request.green),
                                 static_cast<std::int16_t>(request.blue));
    // The hue is in tenths of a degree, so 1234 prints as 123.4 degrees.
    const unsigned hue = GETHSVHUE();
    const int primary = GETHSVPRI(), secondary = GETHSVSEC();
    out << "colour: red " << request.red << ", green " << request.green << ", blue " << request.blue << '\n'
        << "hue: " << hue << " (" << hue / 10 << '.' << hue % 10 << " degrees)\n"
        << "saturation: " << GETHSVSAT() << '\n'
        << "value: " << GETHSVVAL() << '\n'
        << "middle: " << GETHSVMID() << '\n'
        << "primary: " << primary << ' ' << colourName(primary) << '\n'
        << "secondary: " << secondary << ' ' << colourName(secondary) << '\n'
        << "mix: " << GETHSVMIX() << "%\n"
        << "smallest: " << smallest << '\n';
    return 0;
}

int runFade(const FadeRequest& request, std::ostream& out, std::ostream& err) {
    InputFile file;
    if (!openInputFileOrSay(request.file, file, err)) return 1;
    RunOutputs outputs;
    outputs.want("--window", request.windowPng);
    // The outputs are checked before the picture is read, so a refused name costs no decoding, and
    // the status of the check becomes the exit status.
    if (int status = outputs.check(file, request.file, err); status != 0) return status;
    std::optional<ParsedPicture> parsed = readPicture(request.file, file, err);
    if (!parsed) return 1;
    std::string problem;
    const std::optional<ColourTable> table = pictureColourTable(*parsed, request.frame, problem);
    if (!table) {
        // An empty problem means that the picture was read but has no colour table; otherwise the
        // text says what failed.
        sayProblem(err, request.file,
                   problem.empty() ? "fade needs a colour table, and this picture has none" : problem);
        return 1;
    }
    // The whole library table is set, so a picture with 16 colours fills entries 16 to 255 with
    // the default Rgb instead of leaving earlier contents there.
    for (int i = 0; i < 256; ++i) {
        const Rgb c = static_cast<std::size_t>(i) < table->size() ? (*table)[static_cast<std::size_t>(i)] : Rgb{};
        SAVEDACTBL24(c.red, c.green, c.blue, static_cast<std::int16_t>(i));
    }

    StringBuffer buffer;
    // The library answers with the buffer it was given; another pointer counts as failure.
    if (ZTFADEPAL(buffer.far(), request.factor, static_cast<std::int16_t>(request.start)) != buffer.far()) {
        sayProblem(err, request.file, "the library did not hand the fade records back");
        return 1;
    }
    const std::vector<std::uint8_t> records = buffer.text();
    out << shownName(request.file) << ": fade by " << request.factor << "/32 from entry " << request.start << '\n';
    if (records.empty()) {
        out << "no records: entries " << request.start << " to " << request.start + 235 << " run past entry 255\n";
    }
    // Testing k + 3 skips an incomplete last record and avoids subtracting from an unsigned size.
    // With start 10, k = 8 is entry 12.
    for (std::size_t k = 0; k + 3 < records.size(); k += 4)
        out << "entry " << request.start + static_cast<int>(k / 4) << ": red " << int(records[k]) << ", green "
            << int(records[k + 1]) << ", blue " << int(records[k + 2]) << ", flags " << int(records[k + 3]) << '\n';
    // Without --window an empty result is still success; with it, the next check returns 1, since
    // a strip of no records would have no width.
    if (!request.windowPng) return 0;
    if (records.empty()) {
        sayProblem(err, *request.windowPng, "not written: there are no records to show");
        return 1;
    }
    outputs.write(
        "--window", "window", [&records](OutputSink& sink) { return writeStrip(records, sink); }, err);
    // The lines for written outputs are printed before a failure is turned into status 1.
    for (const std::string& line : outputs.written()) out << line << '\n';
    return outputs.failed() ? 1 : 0;
}

}  // namespace ostrel
