// Which form of the decoder's fast loop XDECOMPRESS takes. Every decoder
// test runs as the processor allows and again with OSTREL_SIMD=plain (the
// "plain." names), so that both forms decode all the tests decode.
#include <gtest/gtest.h>
#include <win16/vector_level.h>

#include <cstdlib>
#include <cstring>

#include "core/lzw_decoder_paths.h"

TEST(DecoderPaths, BitOpsLoopFollowsTheProcessorAndOstrelSimd) {
    if (!rastel::decoderBitOpsAvailable()) {
        GTEST_SKIP() << "this processor has no BMI2: the bit_ops loop does not run";
    }
    const char* cap = std::getenv("OSTREL_SIMD");
    if (cap != nullptr && std::strcmp(cap, "plain") == 0) {
        EXPECT_FALSE(rastel::decoderBitOpsChosen());
    }
    EXPECT_EQ(rastel::decoderBitOpsChosen(), win16::allowedVectorLevel() >= win16::VectorLevel::Avx2);
}
