/* The exports of the image services library, for C and C++ hosts.
 *
 * Argument kinds: integers are 16-bit (int16_t, uint16_t where unsigned or a
 * handle), longs 32-bit (int32_t), far pointers 32-bit (FarPtr: selector in
 * the high word, offset in the low word), bytes travel in a 16-bit slot of
 * which only the low byte is used. Exports "without result" return a value
 * that carries no information. */
#ifndef RASTEL_RASTEL_H
#define RASTEL_RASTEL_H

#include <stdint.h>

#ifndef RASTEL_FARPTR_DEFINED
#define RASTEL_FARPTR_DEFINED
typedef uint32_t RastelFarPtr;
#endif

#if defined(__GNUC__)
#define RASTEL_API __attribute__((visibility("default")))
#else
#define RASTEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* frame */
RASTEL_API int16_t WEP(int16_t exitCode);
RASTEL_API uint16_t XSELECTPALETTE(uint16_t hdc, uint16_t hpal);
RASTEL_API uint16_t XREALIZEPALETTE(uint16_t hdc);
RASTEL_API int16_t XRELEASEDC(uint16_t hwnd, uint16_t hdc);
RASTEL_API int32_t XGETSADD(RastelFarPtr address);
RASTEL_API int16_t SETMEMBUFF(int16_t mode);
RASTEL_API int16_t XDISKPARMS(uint16_t fileHandle, int16_t ignored);
RASTEL_API int16_t XSETWINPARMS(uint16_t noAlign, uint16_t hbmLine, uint16_t hdcWin, uint16_t hdcLine, int16_t rowCount,
                                int16_t winOriginX, int16_t winOriginY, int16_t winMode, int32_t lineLength);
RASTEL_API int16_t SETSCREENPARMS(int16_t rowBytes, int16_t rows);

/* GIF decoding and line output */
RASTEL_API int32_t XDECOMPRESS(int16_t spare, int16_t minCodeSize, int16_t originX, int16_t topRow, int16_t lineWidth,
                               int16_t imageHeight, int16_t interlaced);
RASTEL_API int16_t CHKESCKEY(void);

/* raw file blocks and drives */
RASTEL_API int16_t XREADFILE(uint16_t handle, uint16_t count, RastelFarPtr buffer);
RASTEL_API int16_t XWRITEFILE(uint16_t handle, uint16_t count, RastelFarPtr buffer);
RASTEL_API int32_t GETFILELOC(void);
RASTEL_API int32_t GETDISKFREE(uint16_t drive);
RASTEL_API int32_t GETDISKSIZE(uint16_t drive);

/* host memory */
RASTEL_API int16_t POKEMEMWORD(RastelFarPtr address, int16_t value);
RASTEL_API int16_t PEEKMEMWORD(RastelFarPtr address);
RASTEL_API int16_t POKEMEMLONG(RastelFarPtr address, int32_t value);
RASTEL_API int32_t PEEKMEMLONG(RastelFarPtr address);
RASTEL_API int16_t POKEMEMBYTE(RastelFarPtr address, int16_t value);
RASTEL_API int16_t PEEKMEMBYTE(RastelFarPtr address);
RASTEL_API RastelFarPtr GETMEMADDRSQZBUFF(void);
RASTEL_API int16_t SETMEMADDRSQZBUFF(RastelFarPtr address);
RASTEL_API RastelFarPtr GETMEMADDRTGABUFF(void);
RASTEL_API int16_t SETMEMADDRTGABUFF(RastelFarPtr address);
RASTEL_API int16_t PASSMEMCLPPTR(RastelFarPtr address);
RASTEL_API int16_t PASSMEMDIBPTR(RastelFarPtr address);

/* colour tables and look-up tables */
RASTEL_API int16_t XINITSQRTBL(void);
RASTEL_API int16_t SAVEDACTBL(int16_t red, int16_t green, int16_t blue, int16_t index);
RASTEL_API int16_t SAVEDACTBL24(int16_t red, int16_t green, int16_t blue, int16_t index);
RASTEL_API int16_t LOADRED(int16_t index);
RASTEL_API int16_t LOADGRN(int16_t index);
RASTEL_API int16_t LOADBLU(int16_t index);
RASTEL_API int16_t LOADRRED(int16_t index);
RASTEL_API int16_t LOADGGRN(int16_t index);
RASTEL_API int16_t LOADBBLU(int16_t index);
RASTEL_API int16_t WRITCOLORFLAG(int16_t index, int16_t flag);
RASTEL_API int16_t READCOLORFLAG(int16_t index);
RASTEL_API int16_t ADDWINCOLORS(int16_t source, int16_t target);
RASTEL_API int16_t LOADBMPCOLOR(int16_t number, int16_t target);
RASTEL_API int16_t UPDATELUT(int16_t index, int16_t value);
RASTEL_API int16_t UPDATEBMP(int16_t index, int16_t value);
RASTEL_API int16_t UPDATEXLUT(int16_t index, int16_t value);
RASTEL_API int16_t UPDATEXBMP(int16_t index, int16_t value);
RASTEL_API int16_t UPDATELUT2(int16_t index, int16_t value);
RASTEL_API int16_t UPDATEBMP2(int16_t index, int16_t value);
RASTEL_API int16_t UPDATEXLUT2(int16_t index, int16_t value);
RASTEL_API int16_t UPDATEXBMP2(int16_t index, int16_t value);
RASTEL_API uint16_t LOADSQR(int16_t index);
RASTEL_API int16_t INITLUT16(void);
RASTEL_API int16_t GETCOLORDEPTH(int16_t mode);
RASTEL_API int16_t SETTRANSCOLORIDX(int16_t mode, int16_t index);
RASTEL_API int16_t GETCOLORLUTIDX(int16_t index);

/* colour matching and reduction */
RASTEL_API int16_t XCMATCH(int16_t exclude, int16_t red, int16_t green, int16_t blue);
RASTEL_API uint16_t MATCHDIFF(void);
RASTEL_API int16_t XBESTCMATCH(int16_t red, int16_t green, int16_t blue);
RASTEL_API uint16_t XCOLORSWAP(int16_t index);
RASTEL_API int16_t XNREDUCEDCOLORS(void);
RASTEL_API int16_t XPAL2GRY(int16_t index);

/* bitmap headers */
RASTEL_API int16_t INITTRUDIB(int32_t width, int32_t height);
RASTEL_API int16_t INITVGADIB(int32_t width, int32_t height);
RASTEL_API int16_t INITVGA16DIB(int32_t width, int32_t height);
RASTEL_API int16_t INITVGADIBLUT(void);
RASTEL_API int16_t INITSVGADIB(int32_t width, int32_t height);
RASTEL_API int16_t PASSDIBINFO(RastelFarPtr info);

/* zoom, hot spots and resize */
RASTEL_API int16_t SETHOTSPOTS(int16_t flag);
RASTEL_API int16_t GETZOOMMODE(void);
RASTEL_API int16_t SETZOOMMODE(int16_t mode);
RASTEL_API int16_t XRESIZEPARMS(int16_t newWidth, int16_t oldWidth);
RASTEL_API int16_t YRESIZEPARMS(int16_t newHeight, int16_t oldHeight);
RASTEL_API int16_t XRESIZE(uint16_t hdcRow, uint16_t hbmRow, int16_t firstColumn, int16_t endColumn, int16_t firstRow,
                           int16_t lastRow, int16_t xDest, int16_t yDest, int16_t hFile);
RASTEL_API uint16_t READXPT(int16_t column);
RASTEL_API uint16_t READYPT(int16_t row);

/* rectangle fill and line buffer */
RASTEL_API int16_t ZTFILLRECT(int16_t left, int16_t top, int16_t width, int16_t height, int16_t colorIndex,
                              int16_t xOffset, int16_t yOffset);
RASTEL_API int16_t XCLEARPIXBUFF(int16_t count);
RASTEL_API int16_t ZTXRESIZE(int16_t newWidth, int16_t newRow, int16_t oldWidth, int16_t oldRow);

/* row operations and conversions */
RASTEL_API int16_t ZTBRIGHTNESS(int16_t width, int16_t row, uint16_t percent, int16_t channelMask);
RASTEL_API int16_t ZTCONTRAST(int16_t width, int16_t row, uint16_t percent, int16_t channelMask);
RASTEL_API int16_t XPCX2RAW(int16_t count);
RASTEL_API int16_t TGA565(int16_t width, int16_t row);
RASTEL_API int16_t TGA655(int16_t width, int16_t row);
RASTEL_API int16_t TGA664(int16_t width, int16_t row);
RASTEL_API int16_t TRUEGRAY(int16_t width, int16_t row);
RASTEL_API int16_t ZTCONCENTRATE(int16_t width, int16_t row, int16_t unused1, int16_t unused2);

/* colour model */
RASTEL_API int16_t RGB2HSV(int16_t red, int16_t green, int16_t blue);
RASTEL_API uint16_t GETHSVHUE(void);
RASTEL_API int16_t GETHSVSAT(void);
RASTEL_API int16_t GETHSVVAL(void);
RASTEL_API int16_t GETHSVMID(void);
RASTEL_API int16_t GETHSVPRI(void);
RASTEL_API int16_t GETHSVSEC(void);
RASTEL_API int16_t GETHSVMIX(void);

/* palette fade and label */
/* Both answer the destination pointer that the string copy hands back, or 0
 * when the destination cannot hold the output (945 and 4 bytes). */
RASTEL_API RastelFarPtr MODIFYZTSTR(RastelFarPtr destination);
RASTEL_API RastelFarPtr ZTFADEPAL(RastelFarPtr destination, int32_t factor, int16_t start);

#ifdef __cplusplus
}
#endif

#endif
