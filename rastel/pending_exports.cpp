// Exports not built yet: each answers 0 and does nothing. Delete a stub when
// its export is built in its own module.
#include <rastel/rastel.h>

extern "C" {

int16_t XRESIZEPARMS(int16_t, int16_t) { return 0; }
int16_t YRESIZEPARMS(int16_t, int16_t) { return 0; }
int16_t XRESIZE(uint16_t, uint16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { return 0; }
uint16_t READXPT(int16_t) { return 0; }
uint16_t READYPT(int16_t) { return 0; }
int16_t ZTFILLRECT(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { return 0; }
int16_t XCLEARPIXBUFF(int16_t) { return 0; }
int16_t ZTXRESIZE(int16_t, int16_t, int16_t, int16_t) { return 0; }
int16_t ZTBRIGHTNESS(int16_t, int16_t, uint16_t, int16_t) { return 0; }
int16_t ZTCONTRAST(int16_t, int16_t, uint16_t, int16_t) { return 0; }
int16_t TGA565(int16_t, int16_t) { return 0; }
int16_t TGA655(int16_t, int16_t) { return 0; }
int16_t TGA664(int16_t, int16_t) { return 0; }
int16_t TRUEGRAY(int16_t, int16_t) { return 0; }
int16_t ZTCONCENTRATE(int16_t, int16_t, int16_t, int16_t) { return 0; }
int16_t RGB2HSV(int16_t, int16_t, int16_t) { return 0; }
uint16_t GETHSVHUE(void) { return 0; }
int16_t GETHSVSAT(void) { return 0; }
int16_t GETHSVVAL(void) { return 0; }
int16_t GETHSVMID(void) { return 0; }
int16_t GETHSVPRI(void) { return 0; }
int16_t GETHSVSEC(void) { return 0; }
int16_t GETHSVMIX(void) { return 0; }
int16_t MODIFYZTSTR(RastelFarPtr) { return 0; }
int16_t ZTFADEPAL(RastelFarPtr, int32_t, int16_t) { return 0; }

}  // extern "C"
