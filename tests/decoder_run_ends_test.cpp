// Where the decode stops relative to the sub-block framing: the decoder
// takes input bytes ahead, also across a sub-block's length byte, and must
// give back exactly those that no code needed.
#include <gtest/gtest.h>
#include <rastel/rastel.h>

#include <vector>

#include "engine_state.h"
#include "support/decode_harness.h"
#include "support/gif_data.h"

namespace {

using namespace testsupport;
using rastel::State;

// Width in bits of each code as a decoder reads it, for a stream of a clear
// code, n roots and the end code at minimum code size 8.
int streamBits(int n) {
    int bits = 9;  // the clear code
    int size = 9, next = 258;
    for (int i = 0; i < n; ++i) {
        bits += size;
        if (i > 0 && next < 4096) ++next;  // the first code after the clear adds no entry
        if (next >= (1 << size) && size < 12) ++size;
    }
    return bits + size;  // the end code
}

TEST(DecoderRunEnds, ConsumedBytesAndLeftoverBitsAtEveryOffset) {
    // For each sub-block size and string count, the end code's last bit
    // falls somewhere else relative to the length bytes; data bytes after
    // it (an encoder's padding) must stay unconsumed.
    for (int size = 8; size <= 24; ++size) {
        for (int n = 40; n < 140; ++n) {
            SCOPED_TRACE(::testing::Message() << "sub-blocks of " << size << ", " << n << " roots");
            resetLibrary();
            std::vector<int> codes{256};
            for (int i = 0; i < n; ++i) codes.push_back((i * 7) & 0xFF);
            codes.push_back(257);
            std::vector<uint8_t> raw = packCodes(codes, 8);
            const int bits = streamBits(n);
            const size_t needed = size_t(bits + 7) / 8;
            ASSERT_EQ(raw.size(), needed);
            raw.insert(raw.end(), 16, 0xA5);  // padding after the end code
            std::vector<uint8_t> data = subBlocks(raw, size_t(size));

            MemoryImage image(n, 1, 0xEE);
            describeMemoryOutput(image, n);
            const int32_t result = decodeBytes(data, {.minCodeSize = 8, .lineWidth = n, .imageHeight = 1});

            // Every length byte up to the sub-block of the last needed byte.
            const size_t lengthBytes = (needed - 1) / size_t(size) + 1;
            EXPECT_EQ(result, int32_t(needed + lengthBytes));
            const size_t blockEnd = std::min(lengthBytes * size_t(size), raw.size());
            EXPECT_EQ(State.SubBlockLeft, blockEnd - needed);
            const int leftover = int(needed * 8) - bits;
            EXPECT_EQ(State.BitCount, leftover);
            EXPECT_EQ(State.BitBuffer, leftover ? uint32_t(raw[needed - 1]) >> (8 - leftover) : 0u);
            std::vector<uint8_t> want;
            for (int i = 0; i < n; ++i) want.push_back(uint8_t((i * 7) & 0xFF));
            EXPECT_EQ(image.rowCopy(0, 0, n), want);
            if (HasFailure()) return;
        }
    }
}

}  // namespace
