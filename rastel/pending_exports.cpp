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

}  // extern "C"
