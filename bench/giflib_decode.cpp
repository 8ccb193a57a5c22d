/*
 * Feeds giflib from a byte span through a read callback, then walks the records up to the first
 * image descriptor and decodes that image's lines. Each line lands in the caller's index rows
 * first, and its colour expansion reads it back from there. Failures return false with a message,
 * and the giflib handle is closed on every way out.
 */
#include "giflib_decode.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace bench {
namespace {

struct MemorySource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

// Keeps pos at or below size, so the subtraction cannot wrap. Near the end it hands out fewer
// bytes than wanted, and 0 once all are read; giflib takes a short count as a read failure.
int readFromMemory(GifFileType* gif, GifByteType* out, int wanted) {
    auto* src = static_cast<MemorySource*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
    return static_cast<int>(n);
}

// Colour map entry i as blue, green, red in the low three bytes, so that a
// pixel is expanded with one four-byte store.
void bgrTable(const ColorMapObject* map, std::uint32_t (&table)[256]) {
    // Clearing first leaves indices beyond a short colour map black: with 16 colours, entries 16
    // to 255 stay 0.
    std::fill(std::begin(table), std::end(table), 0u);
    if (!map) {
        // Without any map the index becomes a grey level, so 0x80 gives 0x808080.
        for (std::uint32_t i = 0; i < 256; ++i) table[i] = i | i << 8 | i << 16;
        return;
    }
    int n = std::min(map->ColorCount, 256);
    for (int i = 0; i < n; ++i) {
        const GifColorType& c = map->Colors[i];
        table[i] = std::uint32_t{c.Blue} | std::uint32_t{c.Green} << 8 | std::uint32_t{c.Red} << 16;
    }
}

void expandLine(const std::uint8_t* line, int width, const std::uint32_t (&table)[256], std::uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        // Four bytes are stored but only three kept: the next pixel overwrites the fourth. The
        // order comes out as blue, green, red on a little-endian machine.
        std::memcpy(out, &table[line[x]], 4);
        out += 3;
    }
}

class GifHandle {
public:
    explicit GifHandle(GifFileType* gif) : gif_(gif) {}
    ~GifHandle() {
        int ignored = 0;
        if (gif_) DGifCloseFile(gif_, &ignored);
    }
    GifHandle(const GifHandle&) = delete;
    GifHandle& operator=(const GifHandle&) = delete;
    GifFileType* get() const { return gif_; }

private:
    GifFileType* gif_;
};

bool fail(std::string& error, const char* what, int code) {
    const char* reason = GifErrorString(code);
    error = std::string(what) + ": " + (reason ? reason : "unknown giflib error");
    return false;
}

}  // namespace

bool giflibDecode(std::span<const std::uint8_t> file, const GiflibTarget& target, std::string& error) {
    // Declared before the handle, so it outlives it: giflib holds its address as UserData.
    MemorySource src{file.data(), file.size(), 0};
    int code = 0;
    GifHandle handle(DGifOpen(&src, readFromMemory, &code));
    GifFileType* gif = handle.get();
    if (!gif) return fail(error, "DGifOpen", code);

    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail(error, "DGifGetRecordType", gif->Error);
        if (type == IMAGE_DESC_RECORD_TYPE) break;
        if (type == TERMINATE_RECORD_TYPE) {
            error = "the file holds no image";
            return false;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int label = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &label, &block) == GIF_ERROR) return fail(error, "DGifGetExtension", gif->Error);
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return fail(error, "DGifGetExtensionNext", gif->Error);
        }
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(error, "DGifGetImageDesc", gif->Error);

    const int width = gif->Image.Width, height = gif->Image.Height;
    // Checked before any line is written, because the caller sized its rows for the target's
    // dimensions.
    if (width != target.width || height != target.height) {
        error = "giflib reads the image as " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    std::uint32_t table[256];
    // The image's own map takes precedence over the screen's.
    if (target.bgr) bgrTable(gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap, table);

    auto line = [&](int y) {
        std::uint8_t* row = target.indices + target.indexStride * static_cast<std::size_t>(y);
        if (DGifGetLine(gif, row, width) == GIF_ERROR) return fail(error, "DGifGetLine", gif->Error);
        if (target.bgr) expandLine(row, width, table, target.bgr + target.bgrStride * static_cast<std::size_t>(y));
        return true;
    };
    if (gif->Image.Interlace) {
        // For a height of 10 the passes visit rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7
        // and 9.
        static constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < height; y += step[pass])
                if (!line(y)) return false;
    } else {
        for (int y = 0; y < height; ++y)
            if (!line(y)) return false;
    }
    return true;
}

}  // namespace bench
