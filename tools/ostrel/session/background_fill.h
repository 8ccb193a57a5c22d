// The window's background, painted the way the viewer paints it: one
// ZTFILLRECT of the whole area in the background's palette entry.
#pragma once

#include "session/render_session.h"

#include <cstdint>

namespace ostrel {

// The library's colours must be loaded for the area's width (ColourSetup::load).
void paintBackground(Session& session, int depth, const Extent& area, std::uint8_t entry);

}  // namespace ostrel
