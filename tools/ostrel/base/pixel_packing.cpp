/*
 * Maps the packing names a user can give to values, and values to their dashed form; "555" is
 * refused as a name.
 */
#include "base/pixel_packing.h"

namespace ostrel {

std::optional<Packing> packingNamed(std::string_view name) {
    if (name == "565") return Packing::Rgb565;
    if (name == "655") return Packing::Rgb655;
    if (name == "664") return Packing::Rgb664;
    return std::nullopt;
}

std::string packingName(Packing packing) {
    switch (packing) {
        case Packing::Rgb555: return "5-5-5";
        case Packing::Rgb565: return "5-6-5";
        case Packing::Rgb655: return "6-5-5";
        case Packing::Rgb664: return "6-6-4";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

}  // namespace ostrel
