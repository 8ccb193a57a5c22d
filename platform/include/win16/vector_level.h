// Which vector instructions the fast row paths of the stand-in and of the
// libraries over it may use: the best this processor has, capped by the
// environment variable OSTREL_SIMD (plain, avx2 or avx512), so that every
// path can be measured or ruled out on a machine that has them all.
#pragma once

#include <cstdlib>
#include <cstring>

namespace win16 {

enum class VectorLevel : int {
    Plain = 0,   // portable code only
    Avx2 = 1,    // 256-bit integer vectors
    Avx512 = 2,  // 512-bit vectors with byte permutes (AVX-512 F, BW and VBMI)
};

// What this processor can run, whatever the environment says.
inline bool processorHas(VectorLevel level) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    switch (level) {
        case VectorLevel::Plain: return true;
        case VectorLevel::Avx2: return __builtin_cpu_supports("avx2");
        case VectorLevel::Avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vbmi");
    }
    return false;
#else
    return level == VectorLevel::Plain;
#endif
}

// The name OSTREL_SIMD takes for a level, and the tests print.
inline const char* vectorLevelName(VectorLevel level) {
    switch (level) {
        case VectorLevel::Plain: return "plain";
        case VectorLevel::Avx2: return "avx2";
        case VectorLevel::Avx512: return "avx512";
    }
    return "?";
}

// The highest level both the processor and OSTREL_SIMD allow; an unknown
// value of the variable allows everything.
inline VectorLevel pickVectorLevel(const char* cap) {
    int limit = static_cast<int>(VectorLevel::Avx512);
    if (cap != nullptr) {
        for (int l = 0; l <= limit; ++l)
            if (std::strcmp(cap, vectorLevelName(static_cast<VectorLevel>(l))) == 0) {
                limit = l;
                break;
            }
    }
    for (int l = limit; l > 0; --l)
        if (processorHas(static_cast<VectorLevel>(l))) return static_cast<VectorLevel>(l);
    return VectorLevel::Plain;
}

// Read once per library: the paths are chosen for the whole process.
inline VectorLevel allowedVectorLevel() {
    static const VectorLevel level = pickVectorLevel(std::getenv("OSTREL_SIMD"));
    return level;
}

}  // namespace win16
