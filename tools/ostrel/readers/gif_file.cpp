/*
 * Walks a GIF's bytes once from front to back and records its structure, noting only the offset
 * and length of each image's coded data. parseGif moves a bounds-checked cursor past the
 * signature, screen descriptor and global table, then loops over blocks until the trailer, the end
 * of the bytes or something it cannot read. Failures up to and including the global table give an
 * error and no file; later ones keep the frames read so far and put the reason in stoppedEarly. A
 * graphic control extension waits in a local variable until the next image takes its values.
 */
#include "readers/gif_file.h"

#include <cstdio>
#include <string_view>

namespace ostrel {
namespace {

constexpr std::uint8_t ExtensionIntroducer = 0x21;
constexpr std::uint8_t ImageSeparator = 0x2C;
constexpr std::uint8_t Trailer = 0x3B;
constexpr std::uint8_t GraphicControlLabel = 0xF9;
constexpr std::uint8_t ApplicationLabel = 0xFF;

// The mask keeps the text to two digits, so "0x21" and its terminator fit the buffer with room to
// spare.
std::string hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// Bounds-checked reading over the file's bytes.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t position() const { return pos_; }
    // The subtraction cannot wrap as long as pos_ stays within the bytes, which is why reads and
    // skips need a has() or left() check first.
    std::size_t left() const { return bytes_.size() - pos_; }
    bool has(std::size_t count) const { return count <= left(); }

    std::uint8_t byte() { return bytes_[pos_++]; }  // callers check has() first
    // Low byte first: 0x40 0x01 gives 0x0140, which is 320. The caller checks has(2) or more
    // beforehand.
    std::uint16_t word() {
        std::uint16_t value = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return value;
    }
    void skip(std::size_t count) { pos_ += count; }
    std::uint8_t peek(std::size_t ahead) const { return bytes_[pos_ + ahead]; }  // after has()

    // The room is checked before anything is touched, so on false both the table and the position
    // are as they were.
    bool colourTable(std::size_t entries, ColourTable& table) {
        if (!has(3 * entries)) return false;
        table.resize(entries);
        for (Rgb& c : table) {
            c.red = byte();
            c.green = byte();
            c.blue = byte();
        }
        return true;
    }

    // Walks sub-blocks up to and including the zero-length terminator.
    // Returns false when the file ends first; `length` then counts what was
    // there. `length` never includes the terminator.
    bool subBlocks(std::uint64_t& length) {
        length = 0;
        while (has(1)) {
            std::uint8_t n = byte();
            if (n == 0) return true;
            // Clamped so that the cursor cannot pass the end. A length byte of 200 with 50 bytes
            // left skips those 50, adds 51 to `length` and returns false; a complete block of 200
            // adds 201.
            std::size_t take = n <= left() ? n : left();
            skip(take);
            length += 1 + take;
            if (take < n) return false;
        }
        return false;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// Carries the fields from an extension to the image after it. A second control extension before
// that image overwrites every field of the first.
struct GraphicControl {
    bool present = false;  // one was read and not yet used by an image
    bool transparent = false;
    std::uint8_t transparentIndex = 0;
    std::uint8_t disposal = 0;
    std::uint16_t delay = 0;
};

// The loop count of a looping application extension, whose first
// sub-block (11 bytes) names it and whose second is 1, count low, count high.
std::optional<std::uint16_t> loopCountAt(const Reader& in) {
    static constexpr std::string_view Netscape = "NETSCAPE2.0", Animexts = "ANIMEXTS1.0";
    // The 17 bytes are the length byte 11, the 11 name bytes, the second sub-block's length, its
    // three bytes and one more length byte. Checking them together lets the peeks below go up to
    // offset 15 without further tests.
    if (!in.has(17) || in.peek(0) != 11 || in.peek(12) < 3 || in.peek(13) != 1) return std::nullopt;
    std::string name;
    for (std::size_t i = 1; i <= 11; ++i) name += static_cast<char>(in.peek(i));
    if (name != Netscape && name != Animexts) return std::nullopt;
    return static_cast<std::uint16_t>(in.peek(14) | in.peek(15) << 8);
}

// Reads an extension after its introducer; keeps the graphic control
// extension's fields and the loop count, skips the rest. False when the
// file ends inside it.
bool readExtension(Reader& in, GraphicControl& control, std::optional<std::uint16_t>& loopCount) {
    if (!in.has(1)) return false;
    std::uint8_t label = in.byte();
    // The first loop count found stays, as later application extensions are no longer looked at.
    // loopCountAt only peeks, so the cursor still stands on the first sub-block's length byte for
    // the walk at the end.
    if (label == ApplicationLabel && !loopCount) loopCount = loopCountAt(in);
    // The graphic control fields are the first four bytes of its first
    // sub-block; the sub-blocks are then walked like any other extension's.
    if (label == GraphicControlLabel && in.has(5) && in.peek(0) >= 4) {
        // Bits 2 to 4 are the disposal and bit 0 says whether the transparent index counts: 0x09
        // gives disposal 2 with transparency. Offset 0 is the sub-block's length byte, so the
        // fields start at 1.
        std::uint8_t packed = in.peek(1);
        control.present = true;
        control.delay = static_cast<std::uint16_t>(in.peek(2) | in.peek(3) << 8);
        control.disposal = (packed >> 2) & 7;
        control.transparent = (packed & 1) != 0;
        control.transparentIndex = in.peek(4);
    }
    std::uint64_t ignored;
    return in.subBlocks(ignored);
}

}  // namespace

GifParseResult parseGif(std::span<const std::uint8_t> bytes) {
    GifParseResult result;
    Reader in(bytes);

    static constexpr std::string_view Signature = "GIF";
    // Only as much of the signature as the file holds is compared. "GI" therefore passes here and
    // is reported as a truncated header, while "PN" is not a GIF file; an empty file passes too
    // and gets its own message.
    std::size_t have = bytes.size() < 3 ? bytes.size() : 3;
    if (std::string_view(reinterpret_cast<const char*>(bytes.data()), have) != Signature.substr(0, have)) {
        result.error = "not a GIF file";
        return result;
    }
    if (!in.has(6)) {
        result.error = bytes.empty() ? "empty file" : "truncated header";
        return result;
    }
    in.skip(3);
    std::string version;
    for (int i = 0; i < 3; ++i) version += static_cast<char>(in.byte());
    if (version != "87a" && version != "89a") {
        std::string shown;
        // Bytes outside printable ASCII are shown as question marks, to keep control characters
        // out of the message.
        for (char c : version) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
        result.error = "unsupported GIF version \"GIF" + shown + "\"";
        return result;
    }

    GifFile gif;
    gif.version = version;
    if (!in.has(7)) {
        result.error = "truncated logical screen descriptor";
        return result;
    }
    gif.screenWidth = in.word();
    gif.screenHeight = in.word();
    std::uint8_t packed = in.byte();
    gif.backgroundIndex = in.byte();
    gif.aspectByte = in.byte();
    // The packed byte holds several fields. 0xF7 gives a resolution of 7 + 1 = 8 bits, a global
    // table (top bit) that is not sorted (0x08 clear) and 2 << 7 = 256 entries; the smallest table
    // has 2.
    gif.colourResolution = static_cast<std::uint8_t>(((packed >> 4) & 7) + 1);
    if (packed & 0x80) {
        ColourTable table;
        if (!in.colourTable(std::size_t{2} << (packed & 7), table)) {
            result.error = "truncated global colour table";
            return result;
        }
        gif.globalTable = std::move(table);
        gif.globalTableSorted = (packed & 0x08) != 0;
    }

    GraphicControl control;
    while (true) {
        if (!in.has(1)) break;  // no trailer; the frames read so far stand
        // Taken before the introducer is read, so the offsets in messages point at the introducer
        // itself.
        std::size_t blockStart = in.position();
        std::uint8_t introducer = in.byte();
        if (introducer == Trailer) {
            gif.hasTrailer = true;
            break;
        }
        if (introducer == ExtensionIntroducer) {
            if (!readExtension(in, control, gif.loopCount)) {
                gif.stoppedEarly = "truncated extension block at offset " + std::to_string(blockStart);
                break;
            }
            continue;
        }
        if (introducer != ImageSeparator) {
            gif.stoppedEarly = "unknown block " + hex(introducer) + " at offset " + std::to_string(blockStart);
            break;
        }
        // Tested only once another image begins, so a file of exactly MaxGifFrames images followed
        // by a trailer is not reported as having more.
        if (gif.frames.size() == MaxGifFrames) {
            gif.stoppedEarly = "more than " + std::to_string(MaxGifFrames) + " frames";
            gif.moreFramesThanRead = true;
            break;
        }
        // The frame is not in the list yet, so the current size is its zero-based number, the same
        // one describeGif prints.
        std::string frameName = "frame " + std::to_string(gif.frames.size());
        // Joins gif.frames only after its data has been walked; each break before that drops it.
        GifFrame frame;
        if (!in.has(9)) {
            gif.stoppedEarly = "truncated image descriptor of " + frameName;
            break;
        }
        frame.left = in.word();
        frame.top = in.word();
        frame.width = in.word();
        frame.height = in.word();
        std::uint8_t flags = in.byte();
        frame.interlaced = (flags & 0x40) != 0;
        if (flags & 0x80) {
            ColourTable table;
            if (!in.colourTable(std::size_t{2} << (flags & 7), table)) {
                gif.stoppedEarly = "truncated local colour table of " + frameName;
                break;
            }
            frame.localTable = std::move(table);
            frame.localTableSorted = (flags & 0x20) != 0;
        }
        // Without a control extension the frame keeps its defaults: no transparent index, disposal
        // 0 and delay 0.
        if (control.present) {
            if (control.transparent) frame.transparentIndex = control.transparentIndex;
            frame.disposal = control.disposal;
            frame.delayCentiseconds = control.delay;
            control = {};  // it applies to the one image that follows
        }
        if (!in.has(1)) {
            gif.stoppedEarly = "truncated image data of " + frameName;
            break;
        }
        frame.minCodeSize = in.byte();
        frame.dataOffset = in.position();
        // When the walk succeeds, the cursor stands just past the terminator, on the next block's
        // introducer. A frame whose data breaks off is still stored, marked as truncated, before
        // the loop ends.
        frame.dataTruncated = !in.subBlocks(frame.dataLength);
        gif.frames.push_back(std::move(frame));
        if (gif.frames.back().dataTruncated) {
            gif.stoppedEarly = "truncated image data of " + frameName;
            break;
        }
    }

    // Every way out of the loop leads here, so a file is returned even when it holds no frames.
    result.file = std::move(gif);
    return result;
}

ColourTable frameColours(const GifFile& gif, const GifFrame& frame) {
    if (frame.localTable) return *frame.localTable;
    if (gif.globalTable) return *gif.globalTable;
    // All 256 entries are filled, so any 8-bit index has a colour.
    ColourTable grey(256);
    for (int i = 0; i < 256; ++i) {
        auto v = static_cast<std::uint8_t>(i);
        grey[i] = {v, v, v};
    }
    return grey;
}

// The stored byte itself is left alone in gif.backgroundIndex, and describeGif prints that one.
std::uint8_t backgroundIndex(const GifFile& gif) { return gif.globalTable ? gif.backgroundIndex : 0; }

}  // namespace ostrel
