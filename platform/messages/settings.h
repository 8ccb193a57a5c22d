// The stand-in's settings from the environment (WIN16_DISPLAY, WIN16_DRIVES,
// WIN16_SCREEN, WIN16_CLOCK, WIN16_SNAPSHOT): what a malformed one is told.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win16 {

// One line on standard error: `win16: NAME="VALUE" is refused: it takes
// TAKES`, the value quoted, then "; " and `instead` when given. `name`
// ends in its own separator: "WIN16_CLOCK=", "WIN16_DRIVES item ".
void sayRefusedSetting(std::string_view name, std::string_view value, std::string_view takes,
                       std::string_view instead = {});

// A whole number of decimal digits only, from min to max.
std::optional<unsigned> settingNumber(std::string_view text, unsigned min, unsigned max);

}  // namespace win16
