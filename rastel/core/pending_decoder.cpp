// Exports not built yet: each answers 0 and does nothing. Delete a stub when
// its export is built in its own module.
#include <rastel/rastel.h>

extern "C" {

int32_t XDECOMPRESS(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { return 0; }
int16_t CHKESCKEY(void) { return 0; }

}  // extern "C"
