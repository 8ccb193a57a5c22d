// Strict reading of whole numbers from the command line, for every command
// and option: the text is the number and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Reads `text` as a decimal whole number in [min, max]: an optional '-'
// (accepted only where min < 0) followed by ASCII digits, nothing more: no
// '+', no spaces, no other base, no fraction. A value outside the range is
// refused as it stands, never wrapped or truncated. On failure returns
// nothing and sets `problem` to a short phrase such as "not a whole number"
// or "out of range (3 to 24)".
std::optional<std::int64_t> parseWholeNumber(std::string_view text, std::int64_t min, std::int64_t max,
                                             std::string& problem);

}  // namespace ostrel
