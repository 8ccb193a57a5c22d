#include "readers/jpeg_reader.h"

#include "readers/exif_orientation.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

namespace ostrel {
namespace {

// libjpeg's error manager, left through longjmp on a fatal error, keeping
// the message; warnings (corrupt data that libjpeg works around) are kept
// too, as damage. Nothing in the decoding function may need a destructor
// between setjmp and the jump.
struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    char fatal[JMSG_LENGTH_MAX] = {};
    char warning[JMSG_LENGTH_MAX] = {};
};

void onFatal(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->manager.format_message(info, errors->fatal);
    std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level < 0 && errors->warning[0] == 0) errors->manager.format_message(info, errors->warning);
}

enum class Stage {
    Header,
    Pixels,
    Done
};

struct JpegHeader {
    JDIMENSION width = 0, height = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    bool progressive = false;
    int components = 0;
    int orientation = 1;  // of the EXIF block, 1 without one
};

bool fourInks(J_COLOR_SPACE space) { return space == JCS_CMYK || space == JCS_YCCK; }

// CMYK pixels as RGBA, in place. Four-ink JPEG files are written by Adobe's
// programs with every ink inverted (255 is no ink), and browsers and Pillow
// read every such file so: red is (255 - C) (255 - K) of the inks, which is
// the stored C times the stored K.
void inksToRgb(std::uint8_t* pixels, std::size_t count) {
    auto times = [](unsigned a, unsigned b) {
        const unsigned t = a * b + 128;
        return ((t >> 8) + t) >> 8;  // a b / 255, rounded
    };
    for (std::size_t i = 0; i < count; ++i, pixels += 4) {
        const unsigned k = pixels[3];
        for (int c = 0; c < 3; ++c) pixels[c] = static_cast<std::uint8_t>(k - times(255 - pixels[c], k));
        pixels[3] = 255;
    }
}

// Reads the header; called again with rows, the pixels (RGBA, or one grey
// byte a pixel). `stage` and `rowsDone` tell how far it got when libjpeg
// fails.
void decode(jpeg_decompress_struct& info, JpegErrors& errors, std::span<const std::uint8_t> bytes, JpegHeader& header,
            std::uint8_t* pixels, volatile Stage& stage, volatile std::uint32_t& rowsDone) {
    if (setjmp(errors.jump)) return;
    if (stage == Stage::Header) {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&info, TRUE);
        header.width = info.image_width;
        header.height = info.image_height;
        header.space = info.jpeg_color_space;
        header.progressive = jpeg_has_multiple_scans(&info);
        header.components = info.num_components;
        for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next)
            if (m->marker == JPEG_APP0 + 1) {
                const int orientation = exifOrientation(std::span<const std::uint8_t>(m->data, m->data_length));
                if (orientation != 1 || header.orientation == 1) header.orientation = orientation;
                if (orientation != 1) break;
            }
        return;
    }
    const bool grey = header.space == JCS_GRAYSCALE;
    info.out_color_space = grey ? JCS_GRAYSCALE : fourInks(header.space) ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    const std::size_t rowBytes = std::size_t{header.width} * (grey ? 1 : 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + rowBytes * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
        rowsDone = info.output_scanline;
    }
    jpeg_finish_decompress(&info);
    stage = Stage::Done;
}

std::string spaceName(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_GRAYSCALE: return "grey";
        case JCS_YCbCr: return "YCbCr";
        case JCS_RGB: return "RGB";
        case JCS_CMYK: return "CMYK";
        case JCS_YCCK: return "YCCK";
        default: return "unknown colour space";
    }
}

}  // namespace

bool looksLikeJpeg(std::span<const std::uint8_t> firstBytes) {
    return firstBytes.size() >= 3 && firstBytes[0] == 0xFF && firstBytes[1] == 0xD8 && firstBytes[2] == 0xFF;
}

RasterReadResult readJpeg(std::span<const std::uint8_t> wholeFile) {
    RasterReadResult result;
    if (!looksLikeJpeg(wholeFile)) {
        result.error = "not a JPEG file";
        return result;
    }
    jpeg_decompress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onFatal;
    errors.manager.emit_message = onMessage;

    JpegHeader header;
    volatile Stage stage = Stage::Header;
    volatile std::uint32_t rowsDone = 0;
    decode(info, errors, wholeFile, header, nullptr, stage, rowsDone);
    std::string problem;
    if (errors.fatal[0] != 0) problem = std::string("JPEG file is damaged: ") + errors.fatal;
    if (problem.empty()) problem = rasterSizeProblem(header.width, header.height);
    if (problem.empty() && header.space != JCS_GRAYSCALE && header.space != JCS_YCbCr && header.space != JCS_RGB &&
        !fourInks(header.space))
        problem = "JPEG files of " + std::to_string(header.components) + " components are not supported";
    if (!problem.empty()) {
        jpeg_destroy_decompress(&info);
        result.error = problem;
        return result;
    }

    RasterImage image = blankRaster(header.width, header.height);
    const bool grey = header.space == JCS_GRAYSCALE;
    if (grey) {
        for (int k = 0; k < 256; ++k) {
            const auto level = static_cast<std::uint8_t>(k);
            image.colourTable.push_back(RgbaColour{level, level, level, 255});
        }
        image.indices.assign(std::size_t{header.width} * header.height, 0);
    }
    stage = Stage::Pixels;
    decode(info, errors, wholeFile, header, grey ? image.indices.data() : image.rgba.data(), stage, rowsDone);
    jpeg_destroy_decompress(&info);

    if (stage != Stage::Done)
        image.damage = std::string("pixel data is damaged: ") + errors.fatal;
    else if (errors.warning[0] != 0)
        image.damage = std::string("pixel data is damaged: ") + errors.warning;
    const std::uint32_t reached = stage == Stage::Done ? header.height : static_cast<std::uint32_t>(rowsDone);
    if (grey) {
        const std::size_t pixels = std::size_t{reached} * header.width;
        for (std::size_t i = 0; i < pixels; ++i) putIndex(image, i, image.indices[i]);
        for (std::size_t i = pixels; i < image.indices.size(); ++i) image.indices[i] = 0;
        trimColourTable(image, 256);
    } else {
        if (fourInks(header.space)) inksToRgb(image.rgba.data(), std::size_t{reached} * header.width);
        // Rows never reached go back to transparent.
        std::memset(image.rgba.data() + std::size_t{reached} * header.width * 4, 0,
                    image.rgba.size() - std::size_t{reached} * header.width * 4);
    }
    applyOrientation(image, header.orientation);
    noteAlpha(image);
    image.description = "JPEG, " + spaceName(header.space) + (header.progressive ? ", progressive" : ", baseline");
    if (header.orientation != 1)
        image.description += ", EXIF orientation " + std::to_string(header.orientation) + " (shown " +
                             orientationName(header.orientation) + ")";
    result.image = std::move(image);
    return result;
}

}  // namespace ostrel
