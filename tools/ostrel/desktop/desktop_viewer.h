// `ostrel view FILE|FOLDER... --show` and `ostrel` alone on a desktop: one
// window for all the pictures named, driven by keys, each key one of the
// viewer's calls of the library.
#pragma once

#include "readers/gif_file.h"

#include <ostream>
#include <string>
#include <vector>

namespace ostrel {

struct DesktopViewRequest {
    std::vector<std::string> names;  // files and folders, in the order given
    int depth = 24;                  // the display mode to start in
    Rgb background{0, 0, 0};         // around the picture
};

// The pictures the names stand for: a file itself, a folder the pictures
// it holds in name order. Names that cannot be read are said on `err`.
std::vector<std::string> picturesNamed(const std::vector<std::string>& names, std::ostream& err);

// Exit status: 0 when the user quit, 1 when there is no desktop or no
// picture to show (a message on `err` says why).
int runDesktopViewer(const DesktopViewRequest& request, std::ostream& out, std::ostream& err);

// Whether a desktop seems to be there to open the viewer on.
bool desktopPresent();

}  // namespace ostrel
