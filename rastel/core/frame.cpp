// The exports that describe the output target and the image file, the
// palette and device-context pass-throughs, and the address function.
#include <rastel/rastel.h>
#include <win16/gdi.h>
#include <win16/keyboard.h>

#include "engine_state.h"

using rastel::State;

extern "C" {

int16_t WEP(int16_t) { return 1; }

uint16_t XSELECTPALETTE(uint16_t hdc, uint16_t hpal) { return SelectPalette(hdc, hpal, 0); }

uint16_t XREALIZEPALETTE(uint16_t hdc) { return RealizePalette(hdc); }

int16_t XRELEASEDC(uint16_t hwnd, uint16_t hdc) { return ReleaseDC(hwnd, hdc); }

int32_t XGETSADD(RastelFarPtr address) { return static_cast<int32_t>(address); }

int16_t SETMEMBUFF(int16_t mode) {
    State.MemBuffMode = static_cast<uint16_t>(mode);
    return mode;
}

int16_t SETSCREENPARMS(int16_t rowBytes, int16_t rows) {
    State.ScreenRowBytes = rowBytes;
    State.ScreenRows = rows;
    return 0;
}

int16_t XDISKPARMS(uint16_t fileHandle, int16_t) {
    State.FileHandle = fileHandle;
    State.BlockCount = -1;
    State.ReadPos = 0;
    return 0;
}

int16_t XSETWINPARMS(uint16_t noAlign, uint16_t hbmLine, uint16_t hdcWin, uint16_t hdcLine, int16_t /*rowCount*/,
                     int16_t winOriginX, int16_t winOriginY, int16_t winMode, int32_t lineLength) {
    // Only an Escape press made after this call may stop the next decode.
    (void)GetAsyncKeyState(VK_ESCAPE);
    State.WinOriginY = winOriginY;
    State.WinOriginX = winOriginX;
    State.WinMode = static_cast<uint16_t>(winMode);
    State.NoAlign = static_cast<uint8_t>(noAlign);
    State.LineBitmap = hbmLine;
    uint32_t length = static_cast<uint32_t>(lineLength);
    State.LineBytes = State.NoAlign ? length : (length & ~3u);
    State.LinePixels = length;
    State.LinePixels2 = 2 * length;
    State.LinePixels3 = 3 * length;
    State.WindowDC = hdcWin;
    State.BltWidth = static_cast<uint16_t>(length);
    State.BltHeight = 1;
    State.LineDC = hdcLine;
    State.BltRop = SRCCOPY;
    return 0;
}

}  // extern "C"
