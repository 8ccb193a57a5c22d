// The viewer's GIF reader: structure, data extents, and what it says about
// files it cannot use. giflib is the reference for real files.
#include <gtest/gtest.h>

#include "readers/gif_file.h"
#include "readers/gif_info.h"
#include "ostrel_gif_oracle.h"
#include "support/shared_files.h"

#include <filesystem>
#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The left operand is taken by value and grown, so a chain of + builds one file from left to right
// and leaves shared pieces such as TinyData unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes header(const char* version = "89a") {
    Bytes b{'G', 'I', 'F'};
    // Reads exactly three characters, so the version passed in must have at least three.
    for (int i = 0; i < 3; ++i) b.push_back(static_cast<std::uint8_t>(version[i]));
    return b;
}

// Low byte first, as GIF stores its 16-bit fields: 300 becomes 0x2C, 0x01. Bits above the
// sixteenth are dropped.
Bytes word(unsigned v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }

// Logical screen with a global table of 2^(size+1) entries (size < 0: none).
Bytes screen(unsigned w, unsigned h, int size, std::uint8_t background = 0) {
    Bytes b = word(w) + word(h);
    // 0x80 announces the global table, 0x70 sets the colour resolution field to 7, meaning 8 bits,
    // and the low three bits hold the table size. Size 1 gives 0xF1 and four entries. A size above
    // 7 would spill into the other fields.
    b.push_back(size >= 0 ? static_cast<std::uint8_t>(0x80 | 0x70 | size) : 0x70);
    b.push_back(background);
    b.push_back(0);
    // Entry i is (i, 0, 0), so a colour read back shows which index it came from.
    if (size >= 0)
        for (int i = 0; i < (2 << size); ++i) b = b + Bytes{static_cast<std::uint8_t>(i), 0, 0};
    return b;
}

// Ten bytes in all. The flags only announce what follows: 0x80 a local table, 0x40 interlacing,
// the low three bits the table size. The caller must append the matching table and then the image
// data.
Bytes descriptor(unsigned left, unsigned top, unsigned w, unsigned h, std::uint8_t flags = 0) {
    return Bytes{0x2C} + word(left) + word(top) + word(w) + word(h) + Bytes{flags};
}

Bytes control(int transparent, std::uint8_t disposal = 0) {
    // Disposal sits above the two lowest bits and the transparency flag is bit 0, so control(2, 1)
    // packs to 0x05. A negative index clears the flag and writes index 0.
    std::uint8_t packed = static_cast<std::uint8_t>(disposal << 2 | (transparent >= 0 ? 1 : 0));
    return Bytes{0x21, 0xF9, 4, packed, 10, 0, static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0), 0};
}

// The 2 x 2 picture "0 1 / 1 0" at code size 2, as one sub-block.
const Bytes TinyData{2, 3, 0x44, 0x02, 0x05, 0};

TEST(GifReader, ReadsScreenTablesControlAndFrames) {
    Bytes file = header() + screen(10, 8, 1, 3) + control(2, 1) + descriptor(1, 2, 2, 2) + TinyData +
                 Bytes{0x21, 0xFE, 3, 'a', 'b', 'c', 0} +  // a comment, skipped
                 descriptor(4, 3, 2, 2, 0x80 | 0x40 | 1) + Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12} + TinyData +
                 Bytes{0x3B};
    ostrel::GifParseResult r = ostrel::parseGif(file);
    ASSERT_TRUE(r.file) << r.error;
    const ostrel::GifFile& g = *r.file;
    EXPECT_EQ(g.version, "89a");
    EXPECT_EQ(g.screenWidth, 10);
    EXPECT_EQ(g.screenHeight, 8);
    EXPECT_EQ(g.backgroundIndex, 3);
    ASSERT_TRUE(g.globalTable);
    EXPECT_EQ(g.globalTable->size(), 4u);
    EXPECT_EQ((*g.globalTable)[3], (ostrel::Rgb{3, 0, 0}));
    EXPECT_TRUE(g.hasTrailer);
    EXPECT_TRUE(g.stoppedEarly.empty());
    ASSERT_EQ(g.frames.size(), 2u);

    const ostrel::GifFrame& a = g.frames[0];
    EXPECT_EQ(a.left, 1);
    EXPECT_EQ(a.top, 2);
    EXPECT_FALSE(a.interlaced);
    EXPECT_FALSE(a.localTable);
    EXPECT_EQ(a.transparentIndex, std::optional<std::uint8_t>(2));
    EXPECT_EQ(a.disposal, 1);
    EXPECT_EQ(a.minCodeSize, 2);
    EXPECT_EQ(a.dataLength, 4u);  // length byte and three data bytes, no terminator
    // The offset points at the length byte of the first sub-block, just past the minimum code
    // size, so the byte found there is TinyData's 3.
    EXPECT_EQ(file[a.dataOffset], 3);

    // The control extension applies to one image only.
    const ostrel::GifFrame& b = g.frames[1];
    EXPECT_TRUE(b.interlaced);
    ASSERT_TRUE(b.localTable);
    EXPECT_EQ(b.localTable->size(), 4u);
    EXPECT_EQ((*b.localTable)[1], (ostrel::Rgb{4, 5, 6}));
    EXPECT_FALSE(b.transparentIndex);
    // A local table wins over the global one; frame a has none and falls back to the global table.
    EXPECT_EQ(ostrel::frameColours(g, b), *b.localTable);
    EXPECT_EQ(ostrel::frameColours(g, a), *g.globalTable);
}

TEST(GifReader, DataLengthCountsEverySubBlock) {
    Bytes data{2};
    // 255 is the largest length a sub-block can have and 1 the smallest that holds data, so the
    // reader has to walk from length byte to length byte.
    for (int block : {255, 1, 17}) {
        data.push_back(static_cast<std::uint8_t>(block));
        data.insert(data.end(), static_cast<std::size_t>(block), 0x11);
    }
    data.push_back(0);
    Bytes file = header("87a") + screen(4, 4, 0) + descriptor(0, 0, 4, 4) + data + Bytes{0x3B};
    auto r = ostrel::parseGif(file);
    ASSERT_TRUE(r.file);
    ASSERT_EQ(r.file->frames.size(), 1u);
    // Each block counts with its length byte: 256 + 2 + 18 = 276. The code size before them and
    // the zero terminator after them are left out.
    EXPECT_EQ(r.file->frames[0].dataLength, 256u + 2u + 18u);
    EXPECT_FALSE(r.file->frames[0].dataTruncated);
}

TEST(GifReader, WithoutColourTablesFramesAreGrey) {
    Bytes file = header() + screen(2, 2, -1, 7) + descriptor(0, 0, 2, 2) + TinyData + Bytes{0x3B};
    auto r = ostrel::parseGif(file);
    ASSERT_TRUE(r.file);
    // With neither table present, the fallback is a full ramp of 256 greys in which entry i is (i,
    // i, i).
    ostrel::ColourTable c = ostrel::frameColours(*r.file, r.file->frames[0]);
    ASSERT_EQ(c.size(), 256u);
    EXPECT_EQ(c[200], (ostrel::Rgb{200, 200, 200}));
    EXPECT_EQ(ostrel::backgroundIndex(*r.file), 0) << "no global table: the background index means nothing";
}

TEST(GifReader, RefusesWhatIsNoUsableGif) {
    struct Case {
        const char* what;
        Bytes file;
        const char* error;
    };
    // Ends exactly with the last byte of its four-entry table, 25 bytes in all, so dropping one
    // byte cuts the table and nothing else.
    Bytes good = header() + screen(2, 2, 1);
    const Case cases[] = {
        {"empty", {}, "empty file"},
        {"other format", {0x89, 'P', 'N', 'G', 0, 0, 0, 0}, "not a GIF file"},
        {"short signature", {'G', 'I'}, "truncated header"},
        {"short version", {'G', 'I', 'F', '8', '9'}, "truncated header"},
        {"unknown version", header("90a") + screen(1, 1, -1), "unsupported GIF version \"GIF90a\""},
        {"short screen", header() + Bytes{1, 0, 1}, "truncated logical screen descriptor"},
        {"short global table", Bytes(good.begin(), good.end() - 1), "truncated global colour table"},
    };
    for (const Case& c : cases) {
        auto r = ostrel::parseGif(c.file);
        EXPECT_FALSE(r.file) << c.what;
        // The texts are compared whole, so rewording a message in the reader means changing it
        // here too.
        EXPECT_EQ(r.error, c.error) << c.what;
    }
}

TEST(GifReader, KeepsTheFramesBeforeWhereReadingStopped) {
    // 6 header bytes, 13 for the screen and its two-entry table, 10 for the descriptor and 6 for
    // the data make 35, the offset the messages below name. A change to this prefix moves it.
    Bytes start = header() + screen(4, 4, 0) + descriptor(0, 0, 2, 2) + TinyData;
    struct Case {
        const char* what;
        Bytes tail;
        const char* stopped;
        std::size_t frames;
    };
    const Case cases[] = {
        {"no trailer", {}, "", 1},
        {"cut extension", {0x21, 0xFE, 5, 'a'}, "truncated extension block at offset 35", 1},
        {"unknown block", {0x99}, "unknown block 0x99 at offset 35", 1},
        {"cut descriptor", {0x2C, 0, 0}, "truncated image descriptor of frame 1", 1},
        {"cut local table", descriptor(0, 0, 2, 2, 0x81) + Bytes{1, 2, 3}, "truncated local colour table of frame 1",
         1},
        {"no code size", descriptor(0, 0, 2, 2), "truncated image data of frame 1", 1},
        {"cut data", descriptor(0, 0, 2, 2) + Bytes{2, 9, 1, 2}, "truncated image data of frame 1", 2},
    };
    for (const Case& c : cases) {
        auto r = ostrel::parseGif(start + c.tail);
        ASSERT_TRUE(r.file) << c.what;
        // A missing trailer alone is no reason to stop: that case expects an empty text here, and
        // only hasTrailer tells of it.
        EXPECT_EQ(r.file->stoppedEarly, c.stopped) << c.what;
        EXPECT_FALSE(r.file->hasTrailer) << c.what;
        // A frame counts once its code size has been read, so cut data leaves two frames and a
        // missing code size only one. Stopping here on a mismatch also protects the indexing
        // below.
        ASSERT_EQ(r.file->frames.size(), c.frames) << c.what;
        EXPECT_FALSE(r.file->frames[0].dataTruncated) << c.what;
    }
    // A frame whose data the file cuts short is kept, marked, with what is there.
    auto r = ostrel::parseGif(start + descriptor(0, 0, 2, 2) + Bytes{2, 9, 1, 2});
    ASSERT_TRUE(r.file);
    EXPECT_TRUE(r.file->frames[1].dataTruncated);
    // The block promises 9 bytes but only two follow, so the extent is the length byte plus those
    // two.
    EXPECT_EQ(r.file->frames[1].dataLength, 3u);
}

TEST(GifReader, ControlExtensionOfOtherSizesIsSkippedSafely) {
    // A control block too short to hold the fields, and one cut by the end.
    Bytes start = header() + screen(4, 4, 0);
    // The packed byte 1 claims a transparent index, but the two-byte block ends before the index
    // field, so the frame must come out without one.
    auto shortBlock = ostrel::parseGif(start + Bytes{0x21, 0xF9, 2, 1, 0, 0} + descriptor(0, 0, 2, 2) + TinyData);
    ASSERT_TRUE(shortBlock.file);
    ASSERT_EQ(shortBlock.file->frames.size(), 1u);
    EXPECT_FALSE(shortBlock.file->frames[0].transparentIndex);
    auto cut = ostrel::parseGif(start + Bytes{0x21, 0xF9, 4, 1});
    ASSERT_TRUE(cut.file);
    // The block promises four bytes and the file ends after one. With the screen already read,
    // this is an early stop and not a refusal.
    EXPECT_FALSE(cut.file->stoppedEarly.empty());
}

TEST(GifReader, InfoTextNamesEveryField) {
    // The data offset in the expected text follows from these pieces: 25 bytes of header, screen
    // and table, 8 of control, 10 of descriptor and 1 of code size give 44.
    Bytes file = header() + screen(10, 8, 1, 3) + control(2) + descriptor(1, 2, 2, 2, 0x40) + TinyData + Bytes{0x3B};
    auto r = ostrel::parseGif(file);
    ASSERT_TRUE(r.file);
    EXPECT_EQ(ostrel::describeGif(*r.file),
              "version: GIF89a\n"
              "logical screen: 10 x 8, background index 3, colour resolution 8 bits, aspect byte 0\n"
              "global colour table: 4 entries\n"
              "frames: 1\n"
              "frame 0: position 1, 2, size 2 x 2, interlaced yes, local colour table none, "
              "transparent index 2, disposal 0, delay 10 cs, code size 2, data 4 bytes at offset 44\n");
}

// Every prefix of a real file reads without fault, and never yields more
// frames than the whole file.
TEST(GifReader, EveryPrefixOfTheSampleReadsSafely) {
    Bytes whole = oracle::readBytes(OSTREL_SAMPLE_GIF);
    // readBytes returns an empty vector for a file it cannot open, which would leave the loop
    // below with nothing to try.
    ASSERT_GT(whole.size(), 1000u);
    auto full = ostrel::parseGif(whole);
    ASSERT_TRUE(full.file);
    ASSERT_EQ(full.file->frames.size(), 2u);
    // Every length below 1200 is tried, where a cut can fall inside the header and tables; after
    // that, steps of 97 keep the number of parses down.
    for (std::size_t n = 0; n < whole.size(); n += (n < 1200 ? 1 : 97)) {
        Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
        auto r = ostrel::parseGif(part);
        if (!r.file) {
            EXPECT_FALSE(r.error.empty());
            continue;
        }
        EXPECT_LE(r.file->frames.size(), 2u);
        // The extent may end exactly at the cut but not beyond it, so a caller can read that range
        // from the same bytes.
        for (const auto& f : r.file->frames) EXPECT_LE(f.dataOffset + f.dataLength, n);
    }
}

// The structure of every file of the corpus agrees with giflib's reading.
TEST(GifReader, AgreesWithGiflibOnTheCorpus) {
    SKIP_WITHOUT_SHARED("corpus/gif");
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::sharedDir() / "corpus/gif")) {
        auto reference = oracle::decode(entry.path());
        auto r = ostrel::parseGif(oracle::readBytes(entry.path()));
        // Files giflib refuses are not compared, but parseGif has already run on them, so they
        // still exercise the reader.
        if (!reference) continue;
        SCOPED_TRACE(entry.path().filename().string());
        // A failed ASSERT leaves the whole test, so the files after this one are not compared.
        ASSERT_TRUE(r.file) << r.error;
        const ostrel::GifFile& g = *r.file;
        EXPECT_EQ(g.screenWidth, reference->screenWidth);
        EXPECT_EQ(g.screenHeight, reference->screenHeight);
        EXPECT_EQ(g.globalTable.has_value(), reference->hasGlobalTable);
        ASSERT_EQ(g.frames.size(), reference->frames.size());
        for (std::size_t k = 0; k < g.frames.size(); ++k) {
            const auto& f = g.frames[k];
            const auto& o = reference->frames[k];
            EXPECT_EQ(f.left, o.left);
            EXPECT_EQ(f.top, o.top);
            EXPECT_EQ(f.width, o.width);
            EXPECT_EQ(f.height, o.height);
            EXPECT_EQ(f.interlaced, o.interlaced);
            EXPECT_EQ(f.localTable.has_value(), o.hasLocalTable);
            // The oracle marks a frame without transparency with -1, so an empty optional is
            // mapped to the same value.
            EXPECT_EQ(f.transparentIndex ? int(*f.transparentIndex) : -1, o.transparent);
        }
        ++compared;
    }
    // Guards against passing on an empty folder or one where giflib refuses nearly everything: at
    // least 21 files must have been compared.
    EXPECT_GT(compared, 20);
}

}  // namespace
