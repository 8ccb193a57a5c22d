/*
 * Frames data as PNG and passes it straight to the sink without buffering the chunk data. A sink
 * that returns 0 clears ok_ for good, which turns every later send into a no-op.
 */
#include "png/png_chunks.h"

#include <libdeflate.h>

namespace win16::png {
namespace {

void putBig32(std::uint8_t* to, std::uint32_t v) {
    to[0] = static_cast<std::uint8_t>(v >> 24);
    to[1] = static_cast<std::uint8_t>(v >> 16);
    to[2] = static_cast<std::uint8_t>(v >> 8);
    to[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

bool ChunkWriter::send(const std::uint8_t* data, std::size_t size) {
    // Empty pieces never reach the sink, so a chunk without data takes two calls.
    if (ok_ && size > 0 && sink_(context_, data, size) == 0) ok_ = false;
    return ok_;
}

bool ChunkWriter::signature() {
    static const std::uint8_t bytes[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return send(bytes, sizeof bytes);
}

bool ChunkWriter::chunk(const char type[4], const std::uint8_t* data, std::size_t size) {
    // Callers keep chunks below 2^31 bytes, as PNG requires.
    std::uint8_t head[8];
    putBig32(head, static_cast<std::uint32_t>(size));
    for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(type[i]);
    // The CRC covers type and data but not the length. Empty data is left out because libdeflate
    // answers a null buffer with the initial value, losing the type's part.
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size > 0) crc = libdeflate_crc32(crc, data, size);
    std::uint8_t tail[4];
    putBig32(tail, crc);
    return send(head, 8) && send(data, size) && send(tail, 4);
}

}  // namespace win16::png
