// The desktop viewer's information overlay laid out to the window's width.
#include "desktop/info_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ostrel::layOutInfo;
using ostrel::TextRoom;
using ostrel::TextWidth;
using ostrel::wrapText;
using Lines = std::vector<std::string>;

// Every character 6 pixels wide: widths in the cases are counts of characters.
const TextWidth Even = [](std::string_view text) { return static_cast<std::uint32_t>(6 * text.size()); };
// Narrow and wide characters, as in the system font.
const TextWidth Proportional = [](std::string_view text) {
    std::uint32_t w = 0;
    for (char c : text) w += c == 'i' || c == 'l' || c == '.' || c == ',' || c == ' ' ? 2 : c == 'm' ? 8 : 6;
    return w;
};

std::string withoutSpaces(std::string text) {
    std::erase(text, ' ');
    return text;
}

TEST(InfoLayout, LinesBreakAfterCommasThenSpacesThenCharacters) {
    struct Case {
        const char* text;
        std::uint32_t characters;
        Lines lines;
    } cases[] = {
        {"GIF, 160 x 120, 1 frame", 30, {"GIF, 160 x 120, 1 frame"}},  // it fits
        {"GIF, 160 x 120, 1 frame", 16, {"GIF, 160 x 120,", "1 frame"}},
        {"GIF, 160 x 120, 1 frame", 10, {"GIF,", "160 x 120,", "1 frame"}},
        // A part between commas too wide for a line breaks at its spaces;
        // its last line takes what follows.
        {"depth 24, shown at 1280 x 853", 12, {"depth 24,", "shown at", "1280 x 853"}},
        {"GIF, 2400 x 1600, 3 frames", 9, {"GIF,", "2400 x", "1600,", "3 frames"}},
        {"shown at 1280 x 853, zoom", 12, {"shown at", "1280 x 853,", "zoom"}},
        // A word too wide breaks between characters.
        {"frame 1, delay 10/100 s", 4, {"fram", "e 1,", "dela", "y", "10/1", "00 s"}},
        {"abc", 1, {"a", "b", "c"}},
        {"abc", 0, {"a", "b", "c"}},  // no room: a character a line all the same
        {"", 10, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapText(c.text, 6 * c.characters, false, Even), c.lines) << c.text << " in " << c.characters;
}

TEST(InfoLayout, PathsBreakAfterSlashesAndKeepEveryCharacter) {
    EXPECT_EQ(wrapText("/tmp/pictures/b-still.gif", 6 * 14, true, Even), (Lines{"/tmp/pictures/", "b-still.gif"}));
    EXPECT_EQ(wrapText("/tmp/pictures/b-still.gif", 6 * 10, true, Even),
              (Lines{"/tmp/", "pictures/", "b-still.gi", "f"}));
    // Spaces are part of a name.
    EXPECT_EQ(wrapText("my pictures/a b .gif ", 6 * 12, true, Even), (Lines{"my pictures/", "a b .gif "}));
    EXPECT_EQ(wrapText("name", 6 * 2, true, Even), (Lines{"na", "me"}));
}

TEST(InfoLayout, NothingIsLostAndNoLineIsTooWideAtAnyWidth) {
    const Lines texts = {"GIF, 2400 x 1600, 12 frames",
                         "frame 12, delay 250/100 s",
                         "depth 16, shown at 1280 x 853",
                         "image data of frame 3 is truncated",
                         "a,b,,c, , d",
                         "   spaces   around   "};
    const std::string path = "/home/someone/my pictures/holiday/im-a-very-long-file-name.gif";
    for (const TextWidth& widthOf : {Even, Proportional})
        for (std::uint32_t width = 1; width <= 260; ++width) {
            for (const std::string& text : texts) {
                const Lines lines = wrapText(text, width, false, widthOf);
                std::string joined;
                for (const std::string& line : lines) {
                    EXPECT_TRUE(widthOf(line) <= width || line.size() == 1) << line << " in " << width;
                    EXPECT_FALSE(line.empty() || line.back() == ' ') << text << " in " << width;
                    joined += line;
                }
                EXPECT_EQ(withoutSpaces(joined), withoutSpaces(text)) << text << " in " << width;
            }
            std::string joined;
            for (const std::string& line : wrapText(path, width, true, widthOf)) {
                EXPECT_TRUE(widthOf(line) <= width || line.size() == 1) << line << " in " << width;
                joined += line;
            }
            EXPECT_EQ(joined, path) << width;
        }
}

TEST(InfoLayout, ThePathGivesUpItsStartWhenTheLinesAreMoreThanTheWindowHolds) {
    const std::string path = "/tmp/pictures/b-still.gif";
    const Lines rest = {"GIF, 160 x 120, 1 frame", "frame 1, delay 0/100 s"};
    // Room for all: the path broken after its slashes, the lines after commas.
    EXPECT_EQ(layOutInfo(path, rest, TextRoom{6 * 16, 7}, Even),
              (Lines{"/tmp/pictures/", "b-still.gif", "GIF, 160 x 120,", "1 frame", "frame 1,", "delay 0/100 s"}));
    // Too few lines: the path's end on one line.
    EXPECT_EQ(layOutInfo(path, rest, TextRoom{6 * 16, 5}, Even),
              (Lines{"...s/b-still.gif", "GIF, 160 x 120,", "1 frame", "frame 1,", "delay 0/100 s"}));
    // The name's end even where the name itself is too wide.
    EXPECT_EQ(layOutInfo(path, {}, TextRoom{6 * 8, 1}, Even), (Lines{"...l.gif"}));
    // Too narrow for "..." and a character: the last character.
    EXPECT_EQ(layOutInfo(path, {}, TextRoom{6 * 2, 1}, Even), (Lines{"f"}));
    // A path that fits stays whole, and no path leaves the lines alone.
    EXPECT_EQ(layOutInfo("a.gif", rest, TextRoom{6 * 40, 1}, Even), (Lines{"a.gif", rest[0], rest[1]}));
    EXPECT_EQ(layOutInfo("", {"cannot decode"}, TextRoom{6 * 8, 1}, Even), (Lines{"cannot", "decode"}));
}

}  // namespace
