/*
 * Tells a file's kind from its first bytes, PCX first; an empty file fails that test, then matches
 * zero signature bytes and so counts as GIF.
 */
#include "readers/image_kind.h"

#include "readers/pcx_file.h"

#include <algorithm>
#include <string_view>

namespace ostrel {

ImageKind imageKind(std::span<const std::uint8_t> bytes) {
    if (looksLikePcx(bytes)) return ImageKind::Pcx;
    static constexpr std::string_view Signature = "GIF";
    std::size_t have = std::min(bytes.size(), Signature.size());
    if (std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(have), Signature.begin()))
        return ImageKind::Gif;
    return ImageKind::Unknown;
}

}  // namespace ostrel
