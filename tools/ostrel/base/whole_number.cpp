#include "base/whole_number.h"

namespace ostrel {

std::optional<std::int64_t> parseWholeNumber(std::string_view text, std::int64_t min, std::int64_t max,
                                             std::string& problem) {
    auto outOfRange = [&] {
        problem = "out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")";
        return std::nullopt;
    };
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    bool allDigits = !digits.empty();
    for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
    if (!allDigits) {
        problem = "not a whole number";
        return std::nullopt;
    }
    // The magnitude is gathered unsigned and compared with the largest one
    // the range allows on that side at every digit, so nothing overflows.
    auto magnitudeOf = [](std::int64_t v) { return v < 0 ? std::uint64_t(-(v + 1)) + 1 : std::uint64_t(v); };
    std::uint64_t limit = 0;
    if (negative)
        limit = min < 0 ? magnitudeOf(min) : 0;
    else
        limit = max > 0 ? std::uint64_t(max) : 0;
    std::uint64_t magnitude = 0;
    for (char c : digits) {
        auto d = std::uint64_t(c - '0');
        if (magnitude > (limit - d) / 10 || d > limit) return outOfRange();
        magnitude = magnitude * 10 + d;
    }
    // Inside the side's limit; the other end of the range is checked on the
    // value itself.
    std::int64_t value = negative ? (magnitude == 0 ? 0 : -std::int64_t(magnitude - 1) - 1) : std::int64_t(magnitude);
    if (value < min || value > max) return outOfRange();
    return value;
}

}  // namespace ostrel
