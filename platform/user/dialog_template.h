// Reading a dialog template resource (the format is described in user.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win16::user {

struct DialogItem {
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    uint32_t style = 0;
    std::string className;  // "STATIC", "BUTTON", ... for the predefined bytes
    std::string text;       // "#n" for a number
};

struct DialogTemplate {
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::string menu, className, caption;
    uint16_t pointSize = 0;
    std::string face;
    std::vector<DialogItem> items;
};

// False when the template ends early or a string runs past its end.
bool parseDialogTemplate(const void* data, uint32_t size, DialogTemplate& out);

}  // namespace win16::user
