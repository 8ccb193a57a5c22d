// The one state record of the library. Every export reads and writes it;
// nothing is allocated per call. Zero at load except the fixed tables.
#pragma once

#include <win16/types.h>

#include <cstddef>
#include <cstdint>

namespace rastel {

inline constexpr std::size_t kPixelBufferSize = 6148;
inline constexpr std::size_t kTgaBufferSize = 19204;
inline constexpr std::size_t kReadBufferSize = 12288;
inline constexpr std::size_t kLzwTableSize = 4096;
inline constexpr std::size_t kLutSize = 512;
// The decoder's output history, and what of it stays when it fills up.
inline constexpr std::size_t kLzwHistorySize = 256 * 1024;
inline constexpr std::size_t kLzwHistoryKeep = 64 * 1024;
inline constexpr std::size_t kColumnMapSize = 8321;
inline constexpr std::size_t kRowMapSize = 4097;
inline constexpr std::uint32_t kMemoryImageHead = 1064;  // 40-byte header + 256 colours

// A far pointer kept as its segment word followed by its offset word.
struct SegOffPtr {
    std::uint16_t Segment;
    std::uint16_t Offset;
};

struct EngineState {
    // --- output target (XSETWINPARMS) ---
    HBITMAP LineBitmap;
    HDC WindowDC;
    HDC LineDC;
    std::int16_t WinOriginX;
    std::int16_t WinOriginY;
    std::uint16_t WinMode;
    std::uint8_t NoAlign;
    std::uint32_t LinePixels;
    std::uint32_t LinePixels2;
    std::uint32_t LinePixels3;
    std::uint32_t LineBytes;
    std::uint16_t BltWidth;
    std::uint16_t BltHeight;
    std::uint32_t BltRop;

    // --- memory image (SETMEMBUFF, SETSCREENPARMS, pointer exports) ---
    std::uint16_t MemBuffMode;
    std::int16_t ScreenRowBytes;
    std::int16_t ScreenRows;
    FarPtr DibPointer;
    FarPtr ClpPointer;
    FarPtr SqzBufferAddress;
    FarPtr TgaBufferAddress;

    // --- file input, shared by the GIF decoder and the PCX expander ---
    std::uint16_t FileHandle;
    std::int16_t BlockCount;
    std::int16_t ReadPos;
    std::uint16_t ReadLen;
    std::int16_t EndOfData;

    // --- decode position and abort ---
    std::uint16_t LineX;
    std::uint16_t LineRow;
    std::uint16_t OriginX;
    std::uint16_t TopRow;
    std::uint16_t LineWidth;
    std::uint16_t ImageHeight;
    std::uint16_t EndRow;
    std::uint16_t Interlaced;
    std::uint16_t PassIndex;
    std::uint8_t AbortFlag;
    std::uint16_t EscapeFlag;

    // --- decoder scalar state ---
    std::uint16_t MinCodeSize;
    std::uint16_t ClearCode;
    std::uint16_t EndCode;
    std::uint16_t NextCode;
    std::uint16_t CodeSize;
    std::uint16_t CodeLimit;
    std::uint16_t OldCode;
    std::uint16_t InCode;
    std::uint8_t FirstChar;
    std::uint32_t BitBuffer;
    std::uint16_t BitCount;
    std::uint16_t SubBlockLeft;

    // --- colour management ---
    std::uint16_t ColorDepth;
    std::uint8_t TransparentMode;
    std::uint8_t TransparentIndex;
    std::uint8_t CurRed;
    std::uint8_t CurGreen;
    std::uint8_t CurBlue;
    std::uint16_t WorkRed;
    std::uint16_t WorkGreen;
    std::uint16_t WorkBlue;
    std::uint8_t ResultByte;
    std::uint16_t MatchExclude;
    std::uint16_t MatchIndex;
    std::uint16_t MatchDiff;
    std::uint16_t BestDiff;
    SegOffPtr LutPointers[4];  // Lut, BmpLut, Lut2, BmpLut2

    // --- geometry ---
    std::int16_t ZoomMode;
    std::uint16_t HotSpots;
    // What the last map build made: entries 0 to the width (or height) are
    // its own, later ones are left from older builds; the column entries
    // are source columns times the factor (0 before the first build).
    std::uint16_t ColumnMapWidth;
    std::uint16_t ColumnMapFactor;
    std::uint16_t RowMapHeight;

    // --- colour model ---
    std::uint16_t HsvHue;
    std::uint16_t HsvSaturation;
    std::uint16_t HsvValue;
    std::uint8_t HsvMid;
    std::uint8_t HsvPrimary;
    std::uint8_t HsvSecondary;
    std::uint32_t HsvFraction;

    // --- tables and buffers ---
    std::uint8_t DacRed[256];
    std::uint8_t DacGreen[256];
    std::uint8_t DacBlue[256];
    // The DAC tables as one four-byte entry per colour (blue, green, red,
    // 0), rebuilt by the 24-bit line expansion for each line.
    std::uint32_t Bgr24Table[256];
    std::uint8_t ColorFlags[256];
    std::uint16_t SquareTable[256];
    BITMAPINFO DibInfo;
    std::uint16_t ColumnMap[kColumnMapSize];
    std::uint16_t RowMap[kRowMapSize];
    std::uint8_t KeyState[256];
    std::uint8_t LzwSuffix[kLzwTableSize];
    std::uint16_t LzwPrefix[kLzwTableSize];
    // Decoder working tables, for the codes defined since the last clear:
    // the pixels in each code's string (0 where its prefix chain is not
    // known to be sound); a string of up to 8 pixels itself, a longer one's
    // offset in LzwHistory, where it last appeared.
    std::uint16_t LzwLength[kLzwTableSize];
    std::uint64_t LzwChunk[kLzwTableSize];
    std::uint32_t LzwOccurrence[kLzwTableSize];
    // The decoder's output, past the line being decoded a whole string and
    // a copy's overrun.
    alignas(64) std::uint8_t LzwHistory[kLzwHistorySize + kLzwTableSize + 64];
    // Aligned and apart from everything else: each buffer below is its own
    // segment, and the look-up tables are reached through far pointers.
    alignas(16) std::uint8_t LzwStack[kLzwTableSize];
    alignas(16) std::uint8_t Lut[kLutSize];
    alignas(16) std::uint8_t BmpLut[kLutSize];
    alignas(16) std::uint8_t Lut2[kLutSize];
    alignas(16) std::uint8_t BmpLut2[kLutSize];
    alignas(16) std::uint8_t ReadBuffer[kReadBufferSize];
    alignas(16) std::uint8_t PixelBuffer[kPixelBufferSize];
    alignas(16) std::uint8_t TgaBuffer[kTgaBufferSize];
};

// Fixed tables, present with their contents at load.
// Stored blue array first, then green, then red.
struct VgaColours {
    std::uint8_t Blue[16];
    std::uint8_t Green[16];
    std::uint8_t Red[16];
};
extern const VgaColours VgaColorTable;
extern const std::uint8_t SystemColorTable[20][3];  // 6-bit red, green, blue
extern const std::uint16_t CodeMasks[12];
extern const std::uint8_t InterlaceSteps[5];

// The record itself.
extern EngineState State;

// Far addresses of the library's own buffers, registered as segments at load.
struct BufferSelectors {
    FarPtr PixelBuffer;
    FarPtr TgaBuffer;
    FarPtr ReadBuffer;
    FarPtr Lut[4];  // Lut, BmpLut, Lut2, BmpLut2
};
const BufferSelectors& bufferAddresses();

}  // namespace rastel
