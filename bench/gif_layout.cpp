#include "gif_layout.h"

#include <cstring>

namespace bench {
namespace {

// A bounds-checked cursor over the file's bytes.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool has(std::size_t n) const { return bytes_.size() - pos_ >= n; }
    std::size_t pos() const { return pos_; }

    bool byte(std::uint8_t& v) {
        if (!has(1)) return false;
        v = bytes_[pos_++];
        return true;
    }
    bool word(std::uint16_t& v) {
        if (!has(2)) return false;
        v = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool skip(std::size_t n) {
        if (!has(n)) return false;
        pos_ += n;
        return true;
    }
    const std::uint8_t* here() const { return bytes_.data() + pos_; }

    // Skips data sub-blocks through the zero-length terminator.
    bool skipSubBlocks() {
        for (;;) {
            std::uint8_t n = 0;
            if (!byte(n)) return false;
            if (n == 0) return true;
            if (!skip(n)) return false;
        }
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

bool readTable(Reader& r, std::uint8_t packed, std::array<Rgb, 256>& table) {
    std::size_t entries = std::size_t{2} << (packed & 7);
    if (!r.has(3 * entries)) return false;
    table = {};
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* p = r.here() + 3 * i;
        table[i] = {p[0], p[1], p[2]};
    }
    return r.skip(3 * entries);
}

}  // namespace

bool readGifLayout(std::span<const std::uint8_t> bytes, GifLayout& out, std::string& error) {
    Reader r(bytes);
    if (!r.has(6) || (std::memcmp(r.here(), "GIF87a", 6) != 0 && std::memcmp(r.here(), "GIF89a", 6) != 0)) {
        error = "not a GIF file";
        return false;
    }
    r.skip(6);
    std::uint16_t screenWidth = 0, screenHeight = 0;
    std::uint8_t screenPacked = 0, background = 0, aspect = 0;
    if (!r.word(screenWidth) || !r.word(screenHeight) || !r.byte(screenPacked) || !r.byte(background) ||
        !r.byte(aspect)) {
        error = "the logical screen descriptor is cut short";
        return false;
    }
    std::array<Rgb, 256> global{};
    for (int i = 0; i < 256; ++i) global[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    if ((screenPacked & 0x80) && !readTable(r, screenPacked, global)) {
        error = "the global colour table is cut short";
        return false;
    }

    for (;;) {
        std::uint8_t introducer = 0;
        if (!r.byte(introducer)) {
            error = "the file ends before its first image";
            return false;
        }
        if (introducer == 0x3B) {
            error = "the file holds no image";
            return false;
        }
        if (introducer == 0x21) {
            std::uint8_t label = 0;
            if (!r.byte(label) || !r.skipSubBlocks()) {
                error = "an extension block is cut short";
                return false;
            }
            continue;
        }
        if (introducer != 0x2C) {
            error = "unknown block introducer " + std::to_string(introducer) + " at byte " +
                    std::to_string(r.pos() - 1);
            return false;
        }
        std::uint16_t left = 0, top = 0;
        std::uint8_t packed = 0;
        if (!r.word(left) || !r.word(top) || !r.word(out.width) || !r.word(out.height) || !r.byte(packed)) {
            error = "the image descriptor is cut short";
            return false;
        }
        out.interlaced = (packed & 0x40) != 0;
        out.colours = global;
        if ((packed & 0x80) && !readTable(r, packed, out.colours)) {
            error = "the local colour table is cut short";
            return false;
        }
        if (!r.byte(out.minCodeSize)) {
            error = "the image has no LZW code size byte";
            return false;
        }
        out.dataOffset = r.pos();
        if (!r.skipSubBlocks()) {
            error = "the image data is cut short (no zero-length terminator)";
            return false;
        }
        out.dataLength = r.pos() - 1 - out.dataOffset;
        return true;
    }
}

}  // namespace bench
