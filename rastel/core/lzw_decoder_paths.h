// Which form of the decoder's fast loop runs: the plain one, or the one
// compiled for the bit instructions of BMI2.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define RASTEL_DECODER_BIT_OPS 1
#else
#define RASTEL_DECODER_BIT_OPS 0
#endif

namespace rastel {

// Whether this processor has the bit instructions (BMI and BMI2).
bool decoderBitOpsAvailable();

// Whether XDECOMPRESS uses them: where the processor has them and
// OSTREL_SIMD allows avx2 or more. Read once per process.
bool decoderBitOpsChosen();

}  // namespace rastel
