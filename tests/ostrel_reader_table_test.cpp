// Which reader the table gives a file: by its first bytes, the formats with
// a magic first, PCX only with a sound header before Targa, Targa on a
// strict header check, and what is only likely (a damaged file) to the
// reader that can say what is wrong with it.
#include <gtest/gtest.h>

#include "readers/reader_table.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// An 18-byte Targa header of `type` and `depth`, then the image ID and
// colour map it announces and `pixels` bytes.
Bytes targa(std::uint8_t idLength, std::uint8_t mapType, std::uint8_t type, std::uint8_t depth, std::uint16_t width = 4,
            std::uint16_t height = 3, std::uint16_t mapLength = 0, std::uint8_t mapBits = 0) {
    // The 16-bit fields are split low byte first, as Targa stores them: a width of 300 gives 44,
    // then 1. The colour map's first index, the image origin and the descriptor byte stay 0.
    const std::uint8_t header[18] = {idLength,
                                     mapType,
                                     type,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(mapLength),
                                     static_cast<std::uint8_t>(mapLength >> 8),
                                     mapBits,
                                     0,
                                     0,
                                     0,
                                     0,
                                     static_cast<std::uint8_t>(width),
                                     static_cast<std::uint8_t>(width >> 8),
                                     static_cast<std::uint8_t>(height),
                                     static_cast<std::uint8_t>(height >> 8),
                                     depth,
                                     0};
    // Map entries are rounded up to whole bytes, so 16 entries of 24 bits take 48; with a 10-byte
    // ID the file is 18 + 10 + 48 + 64 = 140 bytes. The 64 bytes at the end hold an uncompressed 4
    // by 3 picture at up to 32 bits, which needs 48.
    Bytes b(18 + idLength + std::size_t{mapLength} * ((mapBits + 7) / 8) + 64, 0x11);
    std::copy(std::begin(header), std::end(header), b.begin());
    return b;
}

// A 128-byte PCX header: version 5, run-length coding, 8 bits in one plane.
Bytes pcx() {
    // The corner fields not set below stay 0, and PCX corners are inclusive, so the picture is 3 -
    // 0 + 1 = 4 wide and 2 - 0 + 1 = 3 high.
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    b[8] = 3;   // xMax
    b[10] = 2;  // yMax
    // One plane of 4 bytes a line, which is just enough for 4 pixels of 8 bits.
    b[65] = 1;
    b[66] = 4;
    return b;
}

// A plain literal ends at its first zero byte on the way into the string, so signatures with zeros
// inside must be passed as a std::string with an explicit length.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(ReaderTable, GivesEachFileTheReaderOfItsFirstBytes) {
    Bytes badPcxVersion = pcx();
    // Taken as a Targa header, these bytes would have a width, height and depth of 0.
    badPcxVersion[1] = 1;
    Bytes pcxIsTarga = targa(10, 0, 2, 24);  // id length 10 = PCX's mark
    // Closer to PCX than the one above: 0x0A, 1, 1 reads as the mark, a version and run-length
    // coding, but the next byte gives 0 bits per pixel.
    Bytes mappedTarga = targa(10, 1, 1, 8, 4, 3, 16, 24);
    Bytes eightBitTrueColour = targa(0, 0, 2, 8);
    // The name is mostly a bare "x", so that the bytes alone must decide; some cases carry a
    // misleading extension, which must not win over the bytes.
    struct Case {
        const char* what;
        Bytes bytes;
        const char* name;
        const char* reader;  // null: none
    };
    const Case cases[] = {
        {"GIF89a", text("GIF89a........"), "x", "GIF"},
        {"GIF87a", text("GIF87a"), "x.tga", "GIF"},
        {"an empty file, for the GIF reader to refuse", {}, "x", "GIF"},
        {"cut inside the signature", text("GI"), "x", "GIF"},
        {"PNG", text("\x89PNG\r\n\x1A\n...."), "x", "PNG"},
        {"JPEG", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}, "x", "JPEG"},
        {"WebP", text(std::string("RIFF\x1A\0\0\0WEBPVP8L", 16)), "x", "WebP"},
        {"a RIFF file of sound", text(std::string("RIFF\x1A\0\0\0WAVEfmt ", 16)), "x.webp", nullptr},
        {"TIFF, little-endian", text(std::string("II*\0\x08\0\0\0", 8)), "x", "TIFF"},
        {"TIFF, big-endian", text(std::string("MM\0*\0\0\0\x08", 8)), "x", "TIFF"},
        {"BigTIFF", text(std::string("II+\0\x08\0\0\0", 8)), "x", "TIFF"},
        {"II of another number", text(std::string("II\x2A\x01", 4)), "x.tif", nullptr},
        {"BMP",
         [] {
             Bytes b = text("BM");
             b.resize(64, 0);
             // The low byte of the information header's size, which follows the 14-byte BMP file
             // header.
             b[14] = 40;
             return b;
         }(),
         "x", "BMP"},
        {"sound PCX", pcx(), "x", "PCX"},
        {"PCX of an unknown version, for the PCX reader to say so", badPcxVersion, "x", "PCX"},
        {"Targa whose first byte is PCX's mark", pcxIsTarga, "x", "Targa"},
        {"colour-mapped Targa whose first byte is PCX's mark", mappedTarga, "x", "Targa"},
        {"Targa with no name to go by", targa(0, 0, 10, 32), "x", "Targa"},
        {"grey Targa", targa(0, 0, 3, 8), "x", "Targa"},
        {"Targa of a depth its type lacks, for the Targa reader to say so", eightBitTrueColour, "x", "Targa"},
        {"a Targa header cut short, known by its name", Bytes(pcxIsTarga.begin(), pcxIsTarga.begin() + 10), "x.TGA",
         "Targa"},
        {"a Targa header cut short without the name", Bytes{0, 0, 2, 0, 0}, "x", nullptr},
        {"text", text("just some text\n"), "notes.gif", nullptr},
    };
    for (const Case& c : cases) {
        const ostrel::ReaderEntry* entry = ostrel::readerFor(c.bytes, c.name);
        // The null cases come first because the string comparison reads entry->name. The message
        // in the first branch is only built when the check fails, and then entry is not null.
        if (!c.reader)
            EXPECT_EQ(entry, nullptr) << c.what << ": " << entry->name;
        else if (!entry)
            ADD_FAILURE() << c.what << ": no reader";
        else
            EXPECT_STREQ(entry->name, c.reader) << c.what;
    }
}

TEST(ReaderTable, AFileNoReaderTakesIsNamedByTheFormatsThereAre) {
    const Bytes bytes = text("just some text\n");
    const ostrel::PictureReadResult read = ostrel::readPictureFile(bytes, "notes.txt");
    EXPECT_EQ(read.reader, nullptr);
    EXPECT_FALSE(read.content);
    // The whole text is compared, so a change to the formats it lists or to their order has to be
    // made here too.
    EXPECT_EQ(read.error, "not a GIF, PNG, JPEG, WebP, TIFF, BMP, PCX or Targa file");
}

TEST(ReaderTable, ATargaFileThatStartsLikePcxIsReadAsTarga) {
    Bytes file = targa(10, 0, 2, 24);
    // The name has no extension, so nothing but the bytes can point to Targa.
    const ostrel::PictureReadResult read = ostrel::readPictureFile(file, "picture");
    // Stops the test here on failure, since the next line dereferences the content.
    ASSERT_TRUE(read.content) << read.error;
    const auto* image = std::get_if<ostrel::TargaImage>(&*read.content);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4u);
    EXPECT_EQ(image->height, 3u);
    // With every byte after the header equal, the expected value does not depend on channel or row
    // order.
    EXPECT_EQ(image->pixels[0], 0x11);  // the pixels after the image ID
}

}  // namespace
