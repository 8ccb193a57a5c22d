// The text of `ostrel info`: a file's structure, one line per item.
#pragma once

#include "readers/gif_file.h"

#include <string>

namespace ostrel {

std::string describeGif(const GifFile& gif);

}  // namespace ostrel
