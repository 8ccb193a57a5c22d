/*
 * Builds the one-line complaint about a refused setting and parses whole numbers strictly: empty
 * text, a sign, a space or a number out of range gives nullopt.
 */
#include "messages/settings.h"

#include <cstdio>

#include "win16/shown_text.h"

namespace win16 {

void sayRefusedSetting(std::string_view name, std::string_view value, std::string_view takes,
                       std::string_view instead) {
    std::string line = "win16: ";
    line.append(name).append(quotedText(value)).append(" is refused: it takes ").append(takes);
    if (!instead.empty()) line.append("; ").append(instead);
    line.push_back('\n');
    std::fputs(line.c_str(), stderr);
}

std::optional<unsigned> settingNumber(std::string_view text, unsigned min, unsigned max) {
    // Nine digits reach at most 999999999, which a 32-bit unsigned holds, so the loop cannot wrap.
    // Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

}  // namespace win16
