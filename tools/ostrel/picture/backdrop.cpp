/*
 * Parses the colour a user gives for the area behind transparent pixels. parseBackdrop tells the
 * two notations apart by a length of seven and a leading '#', checks each component strictly, and
 * builds the result with Backdrop::solid. A default-constructed Backdrop stays the checkerboard.
 */
#include "picture/backdrop.h"


namespace ostrel {
namespace {

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// A whole number 0 to 255, digits only.
std::optional<std::uint8_t> component(std::string_view text) {
    // Three digits at most keep the value below 1000, so it cannot overflow. "007" is accepted,
    // while "0255", signs and spaces are not.
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

}  // namespace

Backdrop Backdrop::solid(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    Backdrop b;
    b.solid_ = true;
    // Alpha is 255 because `at` promises an opaque colour.
    b.colour_ = {red, green, blue, 255};
    return b;
}

std::optional<Backdrop> parseBackdrop(std::string_view text, std::string& problem) {
    // Set ahead of the parsing so that each failing return already carries the message; both
    // successful paths clear it.
    problem = "a colour is R,G,B (three whole numbers 0 to 255) or #RRGGBB";
    if (text.size() == 7 && text[0] == '#') {
        std::uint8_t c[3];
        for (int i = 0; i < 3; ++i) {
            // For "#336699", i = 1 reads the characters at 3 and 4, "66", giving 6 * 16 + 6 = 102.
            auto high = hexDigit(text[1 + 2 * i]), low = hexDigit(text[2 + 2 * i]);
            if (!high || !low) return std::nullopt;
            c[i] = static_cast<std::uint8_t>(*high * 16 + *low);
        }
        problem.clear();
        return Backdrop::solid(c[0], c[1], c[2]);
    }
    // The second search runs only if a first comma exists; otherwise npos + 1 would wrap to 0 and
    // search from the start.
    const std::size_t first = text.find(','),
                      second = first == std::string_view::npos ? first : text.find(',', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    auto red = component(text.substr(0, first));
    auto green = component(text.substr(first + 1, second - first - 1));
    // Takes everything after the second comma, so a fourth part as in "1,2,3,4" leaves "3,4",
    // which `component` refuses.
    auto blue = component(text.substr(second + 1));
    if (!red || !green || !blue) return std::nullopt;
    problem.clear();
    return Backdrop::solid(*red, *green, *blue);
}

}  // namespace ostrel
