/*
 * Turns the bytes of a WebP file into one RGBA picture or into a list of animation frames with a
 * decoder that composes them on request. readWebp checks the signature, the header and the size
 * limit in that order, and only then picks readStill or readAnimation. The still path decodes at
 * once and keeps the rows it reached. The animation path lists the frames through the demuxer,
 * then leaves a WebpFrames with its own copy of the bytes behind for later calls. A file that
 * gives nothing usable comes back with `error` set; a partial loss goes into `damage` beside the
 * pixels.
 */
#include "readers/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace ostrel {
namespace {

// The incremental decoder answers SUSPENDED when it wants more bytes. readStill hands it the whole
// file in one go, so that answer means the data ended too early and shares the wording of
// NOT_ENOUGH_DATA.
std::string statusText(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OK: return "no error";
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
        case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR: return "the compressed data is corrupt";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "a feature libwebp does not support";
        case VP8_STATUS_SUSPENDED:
        case VP8_STATUS_NOT_ENOUGH_DATA: return "the file is cut short";
        default: return "unknown error";
    }
}

// Takes libwebp's format number for a still picture, or the bits readAnimation collects: 1 | 2 = 3
// for frames of both kinds, which lands in the default.
std::string kindName(int format) {
    switch (format) {
        case 1: return "lossy";
        case 2: return "lossless";
        default: return "lossy and lossless";
    }
}

// A still picture, decoded straight into the RGBA rows; data that breaks
// off leaves the rows it did not reach transparent.
WebpReadResult readStill(std::span<const std::uint8_t> bytes, const WebPBitstreamFeatures& features) {
    WebpReadResult result;
    RasterImage image = blankRaster(static_cast<std::uint32_t>(features.width),
                                    static_cast<std::uint32_t>(features.height));
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        result.error = "the WebP decoder cannot start";
        return result;
    }
    config.output.colorspace = MODE_RGBA;
    // libwebp writes straight into image.rgba, so the vector must not be resized while the decoder
    // lives. The stride is exactly width * 4; the count of kept bytes below relies on rows lying
    // back to back.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.rgba.data();
    config.output.u.RGBA.stride = static_cast<int>(image.width * 4);
    config.output.u.RGBA.size = image.rgba.size();
    // The incremental decoder is used because it can still tell, after a failure, how many rows it
    // finished. It starts with no data; the bytes follow in WebPIAppend.
    WebPIDecoder* decoder = WebPIDecode(nullptr, 0, &config);
    if (!decoder) {
        result.error = "out of memory for the WebP decoder";
        return result;
    }
    const VP8StatusCode status = WebPIAppend(decoder, bytes.data(), bytes.size());
    if (status != VP8_STATUS_OK) {
        int rows = 0;
        if (!WebPIDecGetRGB(decoder, &rows, nullptr, nullptr, nullptr)) rows = 0;
        // Bytes of the finished rows: 30 rows of a picture 100 wide keep 4 * 100 * 30 = 12000, and
        // everything from byte 12000 on is cleared. With no row finished the whole picture is
        // cleared, yet it is still returned as a picture with damage, not as an error.
        const std::size_t kept = std::size_t{4} * image.width * static_cast<std::size_t>(std::max(rows, 0));
        std::fill(image.rgba.begin() + static_cast<std::ptrdiff_t>(std::min(kept, image.rgba.size())),
                  image.rgba.end(), std::uint8_t{0});
        image.damage = "pixel data is damaged: " + statusText(status) + " (" + std::to_string(rows) + " of " +
                       std::to_string(image.height) + " rows decoded)";
    }
    WebPIDelete(decoder);
    // Does not touch the pixels: with is_external_memory set, the buffer stays the property of
    // image.rgba.
    WebPFreeDecBuffer(&config.output);
    noteAlpha(image);
    image.description = "WebP, " + kindName(features.format) + (features.has_alpha ? ", alpha" : "");
    result.still = std::move(image);
    return result;
}

// The frames of an animation through one animation decoder, which keeps
// the canvas between frames: frame k after frame k - 1 costs one frame.
class WebpFrames final : public FrameDecoder {
public:
    explicit WebpFrames(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
    // Runs before the members are destroyed, so the decoder goes while bytes_ still exists. After
    // a failed open the pointer is null, which libwebp accepts here.
    ~WebpFrames() override { WebPAnimDecoderDelete(decoder_); }
    WebpFrames(const WebpFrames&) = delete;
    WebpFrames& operator=(const WebpFrames&) = delete;

    // To be called once, and to succeed, before the first frame(). The decoder keeps pointing into
    // bytes_, which is why that vector is never changed afterwards and the class cannot be copied.
    bool open(std::uint32_t width, std::uint32_t height) {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return false;
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        const WebPData data{bytes_.data(), bytes_.size()};
        decoder_ = WebPAnimDecoderNew(&data, &options);
        width_ = width;
        height_ = height;
        return decoder_ != nullptr;
    }

    // Moves the one decoder to the wanted frame, forwards if possible, and copies its canvas.
    // After a failure the inner loop ends and the outer one starts again with a lower target. Each
    // failure sets broken_ below the target of that round, so the rounds come to an end, at the
    // latest with broken_ = 0, where nothing is decoded and the picture stays blank.
    RasterReadResult frame(std::size_t k) override {
        // Held through the copy as well: another call could otherwise move the decoder on and
        // overwrite the canvas being read.
        std::lock_guard<std::mutex> lock(mutex_);
        // Frames from a broken one on show the last frame that decoded.
        for (;;) {
            // The number of frames that must have been decoded. With next_ = 5, k = 4 needs no
            // decoding, k = 7 decodes three more, and k = 2 restarts and decodes frames 0 to 2. If
            // frame 3 is broken, each k from 3 on gives count = 3, so frame 2 is shown.
            const std::size_t count = broken_ && k >= *broken_ ? *broken_ : k + 1;
            if (next_ > count || !intact_) restart();
            while (next_ < count) {
                std::uint8_t* canvas = nullptr;
                int timestamp = 0;
                if (!WebPAnimDecoderGetNext(decoder_, &canvas, &timestamp) || !canvas) {
                    // What the canvas holds now is not to be trusted: the
                    // frames before this one are decoded again.
                    broken_ = next_;
                    intact_ = false;
                    break;
                }
                last_ = canvas;
                ++next_;
            }
            if (intact_) break;
        }
        RasterImage image = blankRaster(width_, height_);
        if (last_ && next_ > 0) std::memcpy(image.rgba.data(), last_, image.rgba.size());
        if (broken_ && k >= *broken_)
            image.damage = "pixel data is damaged: frame " + std::to_string(*broken_) + " does not decode";
        noteAlpha(image);
        RasterReadResult result;
        result.image = std::move(image);
        return result;
    }

private:
    // The decoder only runs forwards, so going back means starting over. last_ is cleared because
    // the canvas it points to no longer holds a finished frame. broken_ is kept, so later calls
    // stop short of the bad frame at once.
    void restart() {
        WebPAnimDecoderReset(decoder_);
        next_ = 0;
        intact_ = true;
        last_ = nullptr;
    }

    std::vector<std::uint8_t> bytes_;  // the decoder reads them for as long as it lives
    WebPAnimDecoder* decoder_ = nullptr;
    std::uint32_t width_ = 0, height_ = 0;
    std::size_t next_ = 0;                // frames decoded since the start
    std::optional<std::size_t> broken_;  // the first frame that does not decode
    bool intact_ = true;                  // false once a decode failed, until the restart
    const std::uint8_t* last_ = nullptr;  // the canvas after frame next_ - 1, the decoder's
    std::mutex mutex_;
};

// An animation cut short: the file up to the end of its last whole frame,
// with the container's size made to match; empty when no frame is whole.
std::vector<std::uint8_t> wholeFramesOf(std::span<const std::uint8_t> bytes) {
    const WebPData data{bytes.data(), bytes.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    WebPDemuxer* demux = WebPDemuxPartial(&data, &state);
    if (!demux) return {};
    std::size_t end = 0;
    WebPIterator frame;
    // The demuxer counts frames from 1.
    if (WebPDemuxGetFrame(demux, 1, &frame)) {
        do {
            // Frames come in file order, so the first incomplete one ends the search and `end`
            // stays just past the last whole one.
            if (!frame.complete) break;
            end = static_cast<std::size_t>(frame.fragment.bytes - bytes.data()) + frame.fragment.size;
        } while (WebPDemuxNextFrame(&frame));
        WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demux);
    if (end == 0) return {};
    // An odd end such as 101 becomes 102; an even one stays.
    end += end & 1;  // chunks are padded to an even size
    if (end > bytes.size() || end < 12) return {};
    std::vector<std::uint8_t> whole(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    // The RIFF size leaves out the 8 bytes of the tag and of the size field itself, and is stored
    // low byte first. For end = 1000 it is 992, written as E0 03 00 00 into bytes 4 to 7.
    const std::uint32_t riffSize = static_cast<std::uint32_t>(end - 8);
    for (int k = 0; k < 4; ++k) whole[4 + k] = static_cast<std::uint8_t>(riffSize >> (8 * k));
    return whole;
}

// Lists the frames first and creates the decoder last, so a failure on the way leaves only `error`
// set. `bytes` is the file itself or the shortened copy in `whole`, and listing and decoding must
// both use the same one, or the list would name frames the decoder cannot reach.
WebpReadResult readAnimation(std::span<const std::uint8_t> file, const WebPBitstreamFeatures& features) {
    WebpReadResult result;
    std::span<const std::uint8_t> bytes = file;
    WebPData data{bytes.data(), bytes.size()};
    WebPDemuxer* demux = WebPDemux(&data);
    std::vector<std::uint8_t> whole;
    std::string damage;
    if (!demux) {
        // Cut short: the frames before the cut are shown.
        whole = wholeFramesOf(file);
        bytes = whole;
        data = {bytes.data(), bytes.size()};
        if (!whole.empty()) demux = WebPDemux(&data);
        if (!demux) {
            result.error = "WebP file is damaged: its animation cannot be read (cut short or corrupt)";
            return result;
        }
        damage = "pixel data is damaged: the file is cut short";
    }
    RasterFrames frames;
    frames.animation = true;
    frames.plays = WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT);
    const std::uint32_t width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
    int format = 0;  // of the frames: 1 lossy, 2 lossless, 3 both
    WebPIterator frame;
    if (WebPDemuxGetFrame(demux, 1, &frame)) {
        do {
            const std::string detail = "position " + std::to_string(frame.x_offset) + ", " +
                                       std::to_string(frame.y_offset) + ", size " + std::to_string(frame.width) +
                                       " x " + std::to_string(frame.height) + ", " +
                                       (frame.blend_method == WEBP_MUX_BLEND ? "blended" : "not blended") + ", " +
                                       (frame.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND ? "disposed to clear"
                                                                                            : "kept");
            // Each entry has the canvas size, since the decoder hands out the composed canvas; the
            // frame's own rectangle appears only in the detail text. A negative duration counts as
            // 0.
            frames.frames.push_back(
                {width, height, static_cast<std::uint32_t>(std::max(frame.duration, 0)), detail});
            const WebPData& piece = frame.fragment;
            WebPBitstreamFeatures of;
            if (WebPGetFeatures(piece.bytes, piece.size, &of) == VP8_STATUS_OK) format |= of.format == 2 ? 2 : 1;
        } while (WebPDemuxNextFrame(&frame));
        WebPDemuxReleaseIterator(&frame);
    }
    WebPDemuxDelete(demux);
    if (frames.frames.empty()) {
        result.error = "WebP animation holds no frame";
        return result;
    }
    // WebpFrames copies the bytes, so neither `whole` nor the caller's file has to outlive this
    // function.
    auto decoder = std::make_shared<WebpFrames>(bytes);
    if (!decoder->open(width, height)) {
        result.error = "WebP file is damaged: its animation cannot be decoded";
        return result;
    }
    frames.decoder = std::move(decoder);
    // Frames are numbered from 0 here: with five whole frames the text says "after frame 4". The
    // list is known not to be empty, so the subtraction cannot wrap.
    if (!damage.empty())
        frames.damage = damage + " after frame " + std::to_string(frames.frames.size() - 1);
    frames.hasAlpha = features.has_alpha != 0;
    frames.description = "WebP, animation of " + std::to_string(frames.frames.size()) + " frames, " +
                         kindName(format) + (features.has_alpha ? ", alpha" : "") + ", " +
                         (frames.plays == 0 ? std::string("looping") : "played " + std::to_string(frames.plays) +
                                                                            (frames.plays == 1 ? " time" : " times"));
    result.animation = std::move(frames);
    return result;
}

}  // namespace

// The length test comes first because the comparisons read up to byte 11. Bytes 4 to 7, the size,
// are not looked at.
bool looksLikeWebp(std::span<const std::uint8_t> firstBytes) {
    return firstBytes.size() >= 12 && std::memcmp(firstBytes.data(), "RIFF", 4) == 0 &&
           std::memcmp(firstBytes.data() + 8, "WEBP", 4) == 0;
}

WebpReadResult readWebp(std::span<const std::uint8_t> wholeFile, std::uint64_t mostPixels) {
    WebpReadResult result;
    if (!looksLikeWebp(wholeFile)) {
        result.error = "not a WebP file";
        return result;
    }
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(wholeFile.data(), wholeFile.size(), &features);
    if (status != VP8_STATUS_OK) {
        result.error = "WebP file is damaged: " + statusText(status);
        return result;
    }
    // Must come before either reader, as both allocate by these dimensions. The clamp to 0 keeps a
    // negative int from turning into a huge unsigned size.
    if (std::string problem = rasterSizeProblem(static_cast<std::uint64_t>(std::max(features.width, 0)),
                                                static_cast<std::uint64_t>(std::max(features.height, 0)), mostPixels);
        !problem.empty()) {
        result.error = problem;
        return result;
    }
    return features.has_animation ? readAnimation(wholeFile, features) : readStill(wholeFile, features);
}

}  // namespace ostrel
