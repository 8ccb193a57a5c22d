// What `ostrel info` prints about a PCX file.
#pragma once

#include "readers/pcx_file.h"

#include <string>

namespace ostrel {

std::string describePcx(const PcxFile& pcx);

}  // namespace ostrel
