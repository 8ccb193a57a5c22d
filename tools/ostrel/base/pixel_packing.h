// How the 16-bit words of a Targa file are packed: 5-5-5 as the format has
// it, or 5-6-5, 6-5-5 or 6-6-4 (red, green, blue from the top bit), which
// the library repacks to 5-5-5.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

enum class Packing {
    Rgb555,
    Rgb565,
    Rgb655,
    Rgb664
};

// "565", "655" or "664".
std::optional<Packing> packingNamed(std::string_view name);
// "5-6-5" and so on.
std::string packingName(Packing packing);

}  // namespace ostrel
