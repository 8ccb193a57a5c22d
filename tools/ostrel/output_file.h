// Output files are written whole or not at all: the bytes go to a temporary
// file beside the target, which is renamed over it only once complete.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ostrel {

// Returns an empty string on success, else what went wrong; on failure the
// target is untouched and no temporary file is left behind.
std::string writeFileWhole(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace ostrel
