// Every frame of the real GIFs that giflib decodes, decoded at its frame
// geometry, equals giflib's pixels.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <rastel/rastel.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"
#include "support/shared_files.h"

namespace {

using namespace testsupport;

// Holds its own copy of a frame's colour indices, width * height bytes without row padding, so it
// stays valid after giflib's handle is closed.
struct GiflibFrame {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows top to bottom
};

// Frames in file order as giflib decodes them; stops at the first frame it
// cannot decode.
std::vector<GiflibFrame> giflibFrames(const std::filesystem::path& path) {
    std::vector<GiflibFrame> frames;
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (!gif) return frames;
    GifRecordType type;
    while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* ext;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
            // An extension's sub-blocks have to be read to the end, where giflib sets ext to null,
            // before the next record type can be asked for.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) != GIF_OK) {
                    ext = nullptr;
                    // A break here would leave only the inner loop, so type doubles as the failure
                    // flag tested below it.
                    type = TERMINATE_RECORD_TYPE;
                }
            }
            if (type == TERMINATE_RECORD_TYPE) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) break;
        if (DGifGetImageDesc(gif) != GIF_OK) break;
        GiflibFrame f;
        f.width = gif->Image.Width;
        f.height = gif->Image.Height;
        if (f.width <= 0 || f.height <= 0 || f.width > 6148 || f.height > 4096) break;
        f.pixels.assign(size_t(f.width) * size_t(f.height), 0);
        bool ok = true;
        // giflib hands rows over in stored order, so each goes to its final place: an interlaced
        // image of 8 rows arrives as 0, 4, 2, 6, 1, 3, 5, 7.
        for (int r : storedRowOrder(f.height, gif->Image.Interlace)) {
            if (DGifGetLine(gif, f.pixels.data() + size_t(r) * size_t(f.width), f.width) != GIF_OK) {
                ok = false;
                break;
            }
        }
        // A frame that fails partway is dropped whole; the frames before it are still returned.
        if (!ok) break;
        frames.push_back(std::move(f));
    }
    DGifCloseFile(gif, &err);
    return frames;
}

TEST(DecoderCorpus, EveryFrameEqualsGiflib) {
    SKIP_WITHOUT_SHARED("corpus/gif");
    resetLibrary();
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sharedDir() / "corpus/gif")) {
        if (entry.path().extension() != ".gif") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<FrameInfo> frames = listFrames(bytes);
        std::vector<GiflibFrame> expected = giflibFrames(entry.path());
        // A shortfall is only printed; the loop below compares the frames both lists have, paired
        // by index.
        if (expected.size() < frames.size())
            std::cout << entry.path().filename().string() << ": giflib decodes " << expected.size() << " of "
                      << frames.size() << " frames\n";
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        for (size_t i = 0; i < expected.size() && i < frames.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "frame " << i);
            const FrameInfo& fr = frames[i];
            const GiflibFrame& want = expected[i];
            ASSERT_EQ(fr.width, want.width);
            // Rows are padded to a multiple of 4 bytes: a width of 61 gives 64.
            const int rowBytes = (fr.width + 3) & ~3;
            MemoryImage image(rowBytes, fr.height, 0);
            describeMemoryOutput(image, fr.width);
            ::lseek(fd, long(fr.dataOffset), SEEK_SET);
            // The decoder reads whole blocks and leaves the descriptor past the previous frame's
            // data, so every frame needs the seek and this call before its decode.
            XDISKPARMS(uint16_t(fd), 0);
            const int32_t result = decode({.minCodeSize = fr.minCodeSize,
                                           .lineWidth = fr.width,
                                           .imageHeight = fr.height,
                                           .interlaced = fr.interlaced});
            EXPECT_GE(result, 0);
            // The count stops at the byte holding the end code, so it falls short of the
            // terminator when sub-block bytes follow that code.
            EXPECT_LE(result, int32_t(fr.terminator - fr.dataOffset));
            // Stays -1 when all rows match; otherwise the loop stops at the first differing row,
            // without looking at the padding.
            int bad = -1;
            for (int r = 0; r < fr.height && bad < 0; ++r)
                if (!std::equal(want.pixels.begin() + long(r) * fr.width, want.pixels.begin() + long(r + 1) * fr.width,
                                image.row(r)))
                    bad = r;
            EXPECT_EQ(bad, -1) << "first row that differs";
            ++compared;
        }
        ::close(fd);
    }
    // Without a minimum, an empty folder or one giflib cannot decode would pass with nothing
    // compared.
    EXPECT_GT(compared, 30);
    std::cout << "frames compared: " << compared << "\n";
}

}  // namespace
