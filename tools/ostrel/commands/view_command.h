// The two subcommands of `ostrel`, once their arguments are parsed.
#pragma once

#include "base/pixel_packing.h"
#include "session/render.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ostrel {

struct ViewRequest {
    std::string file;
    std::vector<std::string> moreFiles;  // with --show: the files and folders after the first
    std::optional<Rgb> background;       // --background R,G,B (the desktop viewer's)
    int depth = 24;
    std::size_t frame = 0;
    std::optional<std::string> windowPng;
    std::optional<std::string> memoryBmp;
    std::optional<std::string> picturePng;  // --picture: the composed frame as RGBA
    Backdrop backdrop;                      // --background
    std::optional<Packing> packing;         // of a 16-bit Targa file's words
    bool show = false;                      // --show: in a window on the desktop
    std::uint32_t linesPerSecond = 0;       // --pace: 0 unpaced
    std::optional<ZoomRequest> zoom;        // --zoom WxH [--via-file]
};

// Exit status: 0 done, 1 the file could not be shown whole (a message on
// `err` says why; outputs are written when something could be shown).
int runView(const ViewRequest& request, std::ostream& out, std::ostream& err);
// Whether `--show` opens the desktop viewer: no outputs, zoom, pace, frame or packing asked for.
bool opensDesktopViewer(const ViewRequest& request);
// `ostrel info FILE...`: the structure of each file in turn, a blank line
// between them; 1 when any of them could not be read to its end.
int runInfo(const std::vector<std::string>& files, std::ostream& out, std::ostream& err);

}  // namespace ostrel
