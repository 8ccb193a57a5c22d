// What the viewer-level targets share: a fresh library with the input as
// its open file, and the checks every outcome of a rendering must pass.
#pragma once

#include "memory_file.h"
#include "read_guard.h"

#include "session/render.h"

#include <win16/win16.h>

#include "engine_state.h"

#include <cstddef>
#include <cstdint>

namespace fuzz {

// A fresh library, as in a new viewer process; returns the file's handle.
inline int freshViewer(const uint8_t* data, size_t size) {
    unguardReadBuffer();
    rastel::State = rastel::EngineState{};
    Win16ResetFaults();
    const int fd = inputFile();
    rewriteFile(fd, data, size);
    return fd;
}

// What is wrong with an outcome of the viewer's sound set-up, or nullptr.
inline const char* outcomeFault(const ostrel::RenderOutcome& outcome) {
    if (outcome.picture) {
        const ostrel::Picture& p = *outcome.picture;
        if (p.width == 0 || p.height == 0) return "a picture without pixels";
        if (p.windowRgb.size() != size_t{3} * p.width * p.height) return "window pixels do not match the size";
        if (p.memoryImage.size() < 1064) return "memory image without its head";
    } else if (outcome.error.empty()) {
        return "no picture and no reason";
    }
    if (Win16FaultCount() != 0) return "the stand-in refused an access of the viewer's sound set-up";
    return nullptr;
}

}  // namespace fuzz
