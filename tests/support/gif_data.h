// GIF raster data for the decoder tests: hand-packed code streams, giflib's
// encoder as an independent source of data, and a walk over a GIF file's
// frames.
#pragma once

#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport {

// Data bytes cut into sub-blocks of at most `size` bytes, then the
// zero-length terminator.
inline std::vector<uint8_t> subBlocks(const std::vector<uint8_t>& data, size_t size = 255) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at < data.size(); at += size) {
        size_t n = std::min(size, data.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    out.push_back(0);
    return out;
}

// The data bytes of sub-blocks, without their framing, up to the terminator.
inline std::vector<uint8_t> unframe(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> raw;
    for (size_t at = 0; at < data.size() && data[at] != 0; at += data[at] + 1u)
        raw.insert(raw.end(), data.begin() + long(at) + 1,
                   data.begin() + long(std::min(data.size(), at + 1 + data[at])));
    return raw;
}

// How wide each code is as a GIF decoder reads it: minCodeSize + 1 bits at
// the start and after a clear code, one bit more once the next free code
// reaches the current limit, at most 12. The first code of the data, like
// the first after a clear code, adds no table entry.
class CodeWidths {
public:
    explicit CodeWidths(int minCodeSize) : minCodeSize_(minCodeSize), clear_(1 << minCodeSize) {}

    int size() const { return size_; }

    // After each code.
    void passed(int code) {
        if (code == clear_) {
            size_ = minCodeSize_ + 1;
            next_ = clear_ + 2;
            afterClear_ = true;
            return;
        }
        if (!afterClear_ && next_ < 4096) ++next_;
        afterClear_ = false;
        if (next_ >= (1 << size_) && size_ < 12) ++size_;
    }

private:
    int minCodeSize_, clear_;
    int size_ = minCodeSize_ + 1, next_ = clear_ + 2;
    bool afterClear_ = true;
};

// Codes packed least significant bit first, each as wide as CodeWidths says.
inline std::vector<uint8_t> packCodes(const std::vector<int>& codes, int minCodeSize) {
    CodeWidths widths(minCodeSize);
    uint64_t acc = 0;
    int have = 0;
    std::vector<uint8_t> out;
    for (int code : codes) {
        acc |= uint64_t(code) << have;
        have += widths.size();
        while (have >= 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            have -= 8;
        }
        widths.passed(code);
    }
    if (have > 0) out.push_back(static_cast<uint8_t>(acc));
    return out;
}

// The codes of packed data read back by the same width rules, up to and
// including the end code.
inline std::vector<int> unpackCodes(const std::vector<uint8_t>& raw, int minCodeSize) {
    const int end = (1 << minCodeSize) + 1;
    CodeWidths widths(minCodeSize);
    uint64_t acc = 0;
    int have = 0;
    size_t at = 0;
    std::vector<int> codes;
    for (;;) {
        const int size = widths.size();
        while (have < size && at < raw.size()) {
            acc |= uint64_t(raw[at++]) << have;
            have += 8;
        }
        if (have < size) return codes;
        const int code = int(acc & ((1u << size) - 1));
        acc >>= size;
        have -= size;
        codes.push_back(code);
        if (code == end) return codes;
        widths.passed(code);
    }
}

// One image encoded by giflib; `data` runs from the first sub-block length
// byte through the zero-length terminator.
struct EncodedImage {
    std::vector<uint8_t> file;
    std::vector<uint8_t> data;
    int minCodeSize = 0;
};

namespace detail {
inline int appendOutput(GifFileType* gif, const GifByteType* bytes, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + n);
    return n;
}
}  // namespace detail

// The rows of an image in the order GIF stores them (interlaced or not).
inline std::vector<int> storedRowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int r = 0; r < height; ++r) rows.push_back(r);
        return rows;
    }
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int r = start[pass]; r < height; r += step[pass]) rows.push_back(r);
    return rows;
}

// Where a GIF's first image's raster data starts: after the header, the
// colour table, any extensions and the descriptor. -1 if malformed.
struct FrameInfo {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int minCodeSize = 0;
    size_t dataOffset = 0;  // the first sub-block length byte
    size_t dataEnd = 0;     // one past the terminator
    size_t terminator = 0;  // offset of the zero-length sub-block
};

inline std::vector<FrameInfo> listFrames(const std::vector<uint8_t>& f) {
    std::vector<FrameInfo> frames;
    if (f.size() < 13) return frames;
    size_t at = 13;
    if (f[10] & 0x80) at += 3u << ((f[10] & 7) + 1);
    auto skipBlocks = [&](size_t& p) -> bool {
        while (p < f.size()) {
            uint8_t n = f[p++];
            if (n == 0) return true;
            p += n;
        }
        return false;
    };
    while (at < f.size()) {
        uint8_t kind = f[at++];
        if (kind == 0x3B) break;
        if (kind == 0x21) {
            if (at >= f.size()) break;
            ++at;
            if (!skipBlocks(at)) break;
        } else if (kind == 0x2C) {
            if (at + 10 > f.size()) break;
            FrameInfo fr;
            fr.left = f[at] | f[at + 1] << 8;
            fr.top = f[at + 2] | f[at + 3] << 8;
            fr.width = f[at + 4] | f[at + 5] << 8;
            fr.height = f[at + 6] | f[at + 7] << 8;
            uint8_t flags = f[at + 8];
            fr.interlaced = flags & 0x40;
            at += 9;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            if (at >= f.size()) break;
            fr.minCodeSize = f[at++];
            fr.dataOffset = at;
            size_t p = at;
            bool whole = skipBlocks(p);
            fr.dataEnd = p;
            fr.terminator = p - 1;
            if (!whole) break;
            frames.push_back(fr);
            at = p;
        } else {
            break;
        }
    }
    return frames;
}

// pixels: height rows of width indices below `colours` (2..256).
inline EncodedImage encodeWithGiflib(const std::vector<uint8_t>& pixels, int width, int height, int colours,
                                     bool interlaced) {
    EncodedImage result;
    int bits = 1;
    while ((1 << bits) < colours) ++bits;
    int err = 0;
    GifFileType* gif = EGifOpen(&result.file, detail::appendOutput, &err);
    if (!gif) return result;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    for (int i = 0; i < (1 << bits); ++i) map->Colors[i] = GifColorType{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    bool ok = EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(static_cast<size_t>(width));
    for (int r : storedRowOrder(height, interlaced)) {
        if (!ok) break;
        std::memcpy(row.data(), pixels.data() + size_t(r) * size_t(width), size_t(width));
        ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    if (!ok) {
        result.file.clear();
        return result;
    }
    std::vector<FrameInfo> frames = listFrames(result.file);
    if (frames.size() == 1) {
        result.minCodeSize = frames[0].minCodeSize;
        result.data.assign(result.file.begin() + long(frames[0].dataOffset),
                           result.file.begin() + long(frames[0].dataEnd));
    }
    return result;
}

}  // namespace testsupport
