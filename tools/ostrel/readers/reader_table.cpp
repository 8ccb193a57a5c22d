/*
 * Picks a reader for a file and turns its bytes into a PictureContent. readPictureFile asks
 * readerFor for an entry of Table, then calls that entry's read function. The sniff functions
 * grade the bytes as Sure, Likely or No, and the from functions wrap each parser's own result type
 * into the common ContentReadResult. Nothing is kept between calls: Table is constant, and it
 * supplies both the order of trial and the names in the message for an unknown file.
 */
#include "readers/reader_table.h"

#include "readers/bmp_reader.h"
#include "readers/jpeg_reader.h"
#include "readers/png_reader.h"
#include "readers/tiff_reader.h"
#include "readers/webp_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace ostrel {
namespace {

// The size test must come first, since memcmp reads magic.size() bytes whatever the span holds.
bool startsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// "GIF87a" or "GIF89a" is sure; what could still become "GIF" (an empty or
// cut file) is likely, for the GIF reader to say what is wrong.
Match sniffGif(std::span<const std::uint8_t> bytes) {
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return Match::Sure;
    static constexpr std::string_view Signature = "GIF";
    // Only the bytes present are compared, so "GI" is likely and "GIX" is not. With no bytes, have
    // is 0 and two empty ranges are equal, which makes an empty file likely too. "GIF88a" also
    // ends up here as likely.
    const std::size_t have = std::min(bytes.size(), Signature.size());
    return std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(have), Signature.begin())
               ? Match::Likely
               : Match::No;
}

Match sniffPcx(std::span<const std::uint8_t> bytes) {
    if (!looksLikePcx(bytes)) return Match::No;
    return pcxHeaderIsSound(bytes) ? Match::Sure : Match::Likely;
}

// The strict check goes first because it implies the loose one; asked the other way round, a sound
// header would come out as merely likely.
Match sniffTarga(std::span<const std::uint8_t> bytes) {
    if (targaHeaderIsStrict(bytes)) return Match::Sure;
    return looksLikeTarga(bytes) ? Match::Likely : Match::No;
}

Match sniffBmp(std::span<const std::uint8_t> bytes) { return looksLikeBmp(bytes) ? Match::Sure : Match::No; }

// Each is sure by its magic alone.
Match sniffPng(std::span<const std::uint8_t> bytes) { return looksLikePng(bytes) ? Match::Sure : Match::No; }
Match sniffJpeg(std::span<const std::uint8_t> bytes) { return looksLikeJpeg(bytes) ? Match::Sure : Match::No; }
Match sniffWebp(std::span<const std::uint8_t> bytes) { return looksLikeWebp(bytes) ? Match::Sure : Match::No; }
Match sniffTiff(std::span<const std::uint8_t> bytes) { return looksLikeTiff(bytes) ? Match::Sure : Match::No; }

// The parsed file is moved into the content, so its data is not copied. Either content is set and
// the error is empty, or content is empty and the parser's error is passed on.
ContentReadResult fromGif(std::span<const std::uint8_t> bytes) {
    GifParseResult parsed = parseGif(bytes);
    if (!parsed.file) return {std::nullopt, parsed.error};
    return {PictureContent(std::move(*parsed.file)), {}};
}

ContentReadResult fromPcx(std::span<const std::uint8_t> bytes) {
    PcxParseResult parsed = parsePcx(bytes);
    if (!parsed.file) return {std::nullopt, parsed.error};
    return {PictureContent(std::move(*parsed.file)), {}};
}

ContentReadResult fromRaster(RasterReadResult read) {
    if (!read.image) return {std::nullopt, read.error};
    return {PictureContent(std::move(*read.image)), {}};
}

// True-colour files keep their stored pixels (16-bit rows go to the
// library for repacking); colour-mapped and grey ones come as pictures.
ContentReadResult fromTarga(std::span<const std::uint8_t> bytes) {
    // Byte 2 of the header is the image type, looked at only when it exists. A file of one or two
    // bytes therefore takes the readTarga way, which reports the short header.
    const bool trueColour = bytes.size() > 2 && (bytes[2] == 2 || bytes[2] == 10);
    if (!trueColour) return fromRaster(readTarga(bytes));
    TargaParseResult parsed = parseTarga(bytes);
    if (!parsed.image) return {std::nullopt, parsed.error};
    return {PictureContent(std::move(*parsed.image)), {}};
}

ContentReadResult fromBmp(std::span<const std::uint8_t> bytes) { return fromRaster(readBmp(bytes)); }

ContentReadResult fromPng(std::span<const std::uint8_t> bytes) { return fromRaster(readPng(bytes)); }
ContentReadResult fromJpeg(std::span<const std::uint8_t> bytes) { return fromRaster(readJpeg(bytes)); }

// A still picture, or the frames of an animation.
ContentReadResult fromWebp(std::span<const std::uint8_t> bytes) {
    WebpReadResult read = readWebp(bytes);
    if (read.still) return {PictureContent(std::move(*read.still)), {}};
    if (read.animation) return {PictureContent(std::move(*read.animation)), {}};
    return {std::nullopt, read.error};
}

// One page, or the pages of a file of several.
ContentReadResult fromTiff(std::span<const std::uint8_t> bytes) {
    TiffReadResult read = readTiff(bytes);
    if (read.page) return {PictureContent(std::move(*read.page)), {}};
    if (read.pages) return {PictureContent(std::move(*read.pages)), {}};
    return {std::nullopt, read.error};
}

// The order matters twice: the first sure entry wins, and so does the first likely one. Only Targa
// has an extension; a null there keeps the name from deciding for that format.
constexpr std::array<ReaderEntry, 8> Table = {{
    {"GIF", sniffGif, nullptr, fromGif},
    {"PNG", sniffPng, nullptr, fromPng},
    {"JPEG", sniffJpeg, nullptr, fromJpeg},
    {"WebP", sniffWebp, nullptr, fromWebp},
    {"TIFF", sniffTiff, nullptr, fromTiff},
    {"BMP", sniffBmp, nullptr, fromBmp},
    {"PCX", sniffPcx, nullptr, fromPcx},
    {"Targa", sniffTarga, "tga", fromTarga},
}};

// The extension must be given in lower case and without its dot, because only the name's letters
// are lowered. "PHOTO.TGA" with "tga" has its dot at 9 - 3 - 1 = 5 and matches.
bool nameEndsIn(std::string_view name, const char* extension) {
    const std::size_t n = std::strlen(extension);
    // Without the length test, the index of the dot would wrap round for a name shorter than the
    // extension and its dot.
    if (name.size() < n + 1 || name[name.size() - n - 1] != '.') return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + k])) != extension[k]) return false;
    return true;
}

// Built from Table, so a new entry appears in the message by itself. The last name is joined by "
// or ": "not a GIF, PNG, JPEG, WebP, TIFF, BMP, PCX or Targa file".
std::string unknownFormat() {
    std::string text = "not a ";
    for (std::size_t k = 0; k < Table.size(); ++k) {
        if (k > 0) text += k + 1 == Table.size() ? " or " : ", ";
        text += Table[k].name;
    }
    return text + " file";
}

}  // namespace

// The span views constant storage that lasts as long as the program, so callers may keep it and
// pointers to its entries.
std::span<const ReaderEntry> readerTable() { return Table; }

// Three passes over the table, each weaker than the one before. Being sure beats any name, so a
// PNG file called "a.tga" still goes to the PNG reader.
const ReaderEntry* readerFor(std::span<const std::uint8_t> bytes, std::string_view name) {
    for (const ReaderEntry& e : Table)
        if (e.sniff(bytes) == Match::Sure) return &e;
    // A name says more than a likeness of a byte or two.
    for (const ReaderEntry& e : Table)
        if (e.extension && nameEndsIn(name, e.extension)) return &e;
    for (const ReaderEntry& e : Table)
        if (e.sniff(bytes) == Match::Likely) return &e;
    return nullptr;
}

PictureReadResult readPictureFile(std::span<const std::uint8_t> bytes, std::string_view name) {
    PictureReadResult result;
    result.reader = readerFor(bytes, name);
    if (!result.reader) {
        result.error = unknownFormat();
        return result;
    }
    // The reader stays set even when its read fails, so a caller can tell a damaged file of a
    // known format from one that no reader took.
    ContentReadResult read = result.reader->read(bytes);
    result.content = std::move(read.content);
    result.error = std::move(read.error);
    return result;
}

}  // namespace ostrel
