/*
 * Makes arbitrary bytes fit to show in a message. Both public functions walk the text one UTF-8
 * sequence at a time through the same decoder. shownText returns the text as it is unless
 * something in it needs an escape; then quotedText starts again from the beginning and gives the
 * whole of it in quotes.
 */
#include "win16/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace win16 {
namespace {

// The length of the valid UTF-8 sequence at the start of `s` (shortest
// form, no surrogates, at most U+10FFFF) and its code point; 0 when the
// first byte does not begin one.
std::size_t utf8Sequence(std::string_view s, char32_t& point) {
    auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    // The text must not be empty here; both callers stop at its end.
    const std::uint8_t first = b(0);
    if (first < 0x80) {
        point = first;
        return 1;
    }
    std::size_t length;
    char32_t lowest;
    // C0 and C1 could only begin overlong forms of ASCII, so they fall through to 0.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        lowest = 0x80;
        point = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        lowest = 0x800;
        point = first & 0x0F;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        lowest = 0x10000;
        point = first & 0x07;
    } else {
        return 0;
    }
    if (s.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        point = point << 6 | (b(i) & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below 0x800, and F4 90
    // 80 80 to 0x110000.
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

bool isControl(char32_t c) {
    // From U+202A on these are bidirectional controls, which could reorder the text shown around
    // them.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

std::string hexEscape(const char* format, unsigned value) {
    char text[12];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

std::string quotedText(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        const std::size_t n = utf8Sequence(text.substr(i), c);
        if (n == 0) {
            // Only one byte is skipped, so a valid sequence right after a bad byte is still read.
            out += hexEscape("\\x%02X", static_cast<std::uint8_t>(text[i]));
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += hexEscape("\\x%02X", static_cast<unsigned>(c));
        } else if (isControl(c)) {
            out += hexEscape("\\u%04X", static_cast<unsigned>(c));
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out + "\"";
}

std::string shownText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        const std::size_t n = utf8Sequence(text.substr(i), c);
        if (n == 0 || isControl(c) || c == '"' || c == '\\') return quotedText(text);
        i += n;
    }
    return std::string(text);
}

}  // namespace win16
