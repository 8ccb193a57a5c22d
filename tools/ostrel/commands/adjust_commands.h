// The commands that change pictures and analyse colours through the
// library's row operations, HSV analysis and palette fade: `ostrel adjust`,
// `ostrel hsv` and `ostrel fade`; and `ostrel view` of Targa files.
#pragma once

#include "base/pixel_packing.h"
#include "picture/backdrop.h"
#include "session/row_operations.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

struct AdjustRequest {
    std::string file;
    std::vector<RowOperation> operations;  // in the order given
    std::optional<Packing> packing;        // of 16-bit Targa words
    std::optional<std::string> windowPng;
    std::optional<std::string> bmp;
    std::size_t frame = 0;  // of an animation, composed
    Backdrop backdrop;      // behind transparent pixels
};

struct HsvRequest {
    int red = 0, green = 0, blue = 0;
};

struct FadeRequest {
    std::string file;
    std::int32_t factor = 32;
    int start = 10;
    std::size_t frame = 0;
    std::optional<std::string> windowPng;
};


// Exit status: 0 done, 1 the file could not be read or shown whole (a
// message on `err` says why).
int runAdjust(const AdjustRequest& request, std::ostream& out, std::ostream& err);
int runHsv(const HsvRequest& request, std::ostream& out);
int runFade(const FadeRequest& request, std::ostream& out, std::ostream& err);

}  // namespace ostrel
