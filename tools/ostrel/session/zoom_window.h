// The viewer's zoom: the picture on the window, resized by the library onto
// a window of another size, band by band, from a memory device context that
// holds the image at its own size or from a raw file of its device rows.
#pragma once

#include "session/render_session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

// Resizes the top-left `shown` part of the session's window onto a new
// window of the request's size on the same display (which must be large
// enough), and gives its pixels as RGB, top row first. `depth` is the
// display colour mode the library was set up for. Returns an empty string,
// or why the zoom could not be shown.
std::string zoomWindow(Session& session, int depth, const Extent& shown, const ZoomRequest& zoom,
                       std::vector<std::uint8_t>& rgb);

}  // namespace ostrel
