// `ostrel resize`: the decoded picture resized as the viewer resizes it,
// with ZTXRESIZE row by row, at 8 bits (the memory image) and at 24 bits (a
// true-colour copy).
#pragma once

#include "picture/backdrop.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace ostrel {

struct ResizeRequest {
    std::string file;
    int depth = 24;                        // the display colour mode of the decode
    std::uint32_t width = 0, height = 0;   // the new size
    std::size_t frame = 0;                 // of an animation, composed
    Backdrop backdrop;                     // behind transparent pixels
    std::optional<std::string> memoryBmp;  // the resized memory image
    std::optional<std::string> windowPng;  // the resized true-colour copy
};

// Exit status: 0 done, 1 the file could not be decoded whole or resized, or
// an output could not be written (a message on `err` says why).
int runResize(const ResizeRequest& request, std::ostream& out, std::ostream& err);

}  // namespace ostrel
