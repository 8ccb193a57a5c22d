// Exports not built yet: each answers 0 and does nothing. Delete a stub when
// its export is built in its own module.
#include <rastel/rastel.h>

extern "C" {


}  // extern "C"
