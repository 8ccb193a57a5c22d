// A PNG file's framing: the signature and chunks (length, type, data, CRC),
// handed to the caller's sink as they are made.
#pragma once

#include <win16/png.h>

#include <cstddef>
#include <cstdint>

namespace win16::png {

class ChunkWriter {
public:
    ChunkWriter(Win16PngSink sink, void* context) : sink_(sink), context_(context) {}

    // Each returns false, and later calls do nothing, once the sink stops.
    bool signature();
    bool chunk(const char type[4], const std::uint8_t* data, std::size_t size);
    bool ok() const { return ok_; }

private:
    bool send(const std::uint8_t* data, std::size_t size);

    Win16PngSink sink_;
    void* context_;
    bool ok_ = true;
};

}  // namespace win16::png
