/*
 * Turns the drawn glyph table into bitmaps on first use and answers lookups from them. font() runs
 * build() once and keeps the result in a function static, so references from glyph() stay valid
 * while the program runs. Both glyph() and averageWidth() go through it, so no set-up call is
 * needed.
 */
#include "gdi/system_font.h"

#include <array>
#include <string_view>

namespace win16::gdi::font {
namespace {

constexpr std::string_view kGlyphs =
#include "gdi/system_font_glyphs.inc"
    ;

constexpr int kDesignRows = 10;
// This is 3, so the ten design rows fill rows 3 to 12: eight above the baseline and two below it.
constexpr int kTopRows = kAscent - 8;  // blank rows above a capital

struct Font {
    std::array<Glyph, 128> glyphs{};
    std::array<bool, 128> drawn{};
    int average = 0;
};

// Reads the glyph table: a line " C" names the character, ten rows follow.
Font build() {
    Font f;
    size_t pos = kGlyphs.find('\n') + 1;  // past the opening line break
    auto nextLine = [&](std::string_view& line) {
        if (pos >= kGlyphs.size()) return false;
        size_t end = kGlyphs.find('\n', pos);
        if (end == std::string_view::npos) end = kGlyphs.size();
        line = kGlyphs.substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    std::string_view line;
    while (nextLine(line)) {
        // Lines that are not a heading are skipped. Glyph rows are consumed by the loop below, so
        // a row such as " #" is not taken for a heading.
        if (line.size() != 2 || line[0] != ' ') continue;
        const auto c = static_cast<unsigned char>(line[1]);
        if (c >= 128) continue;
        Glyph g;
        for (int r = 0; r < kDesignRows && nextLine(line); ++r) {
            if (line.size() > static_cast<size_t>(kMaxWidth)) line = line.substr(0, kMaxWidth);
            // Each row overwrites the width, so the tenth one decides it.
            g.width = static_cast<int>(line.size());
            for (size_t x = 0; x < line.size(); ++x)
                if (line[x] == '#') g.rows[kTopRows + r] |= static_cast<uint8_t>(0x80u >> x);
        }
        f.glyphs[c] = g;
        f.drawn[c] = true;
    }
    int sum = 0;
    for (int c = 'A'; c <= 'Z'; ++c) sum += f.glyphs[c].width + 1;
    for (int c = 'a'; c <= 'z'; ++c) sum += f.glyphs[c].width + 1;
    // Adding half of the 52 letters rounds to nearest: a sum of 338 gives 7, 337 gives 6.
    f.average = (sum + 26) / 52;
    return f;
}

const Font& font() {
    static const Font f = build();
    return f;
}

}  // namespace

// Codes from 128 up and characters without a drawing share the '?' glyph.
const Glyph& glyph(unsigned char c) {
    const Font& f = font();
    if (c < 128 && f.drawn[c]) return f.glyphs[c];
    return f.glyphs['?'];
}

int averageWidth() { return font().average; }

}  // namespace win16::gdi::font
