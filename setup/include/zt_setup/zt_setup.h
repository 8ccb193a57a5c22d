/* The setup helper: a drive's free space and size for the installer.
 * Drive: 0 the current drive, 1 A:, 3 C:; results in bytes, -1 when the
 * drive does not exist. */
#ifndef ZT_SETUP_ZT_SETUP_H
#define ZT_SETUP_ZT_SETUP_H

#include <stdint.h>

#if defined(__GNUC__)
#define ZT_SETUP_API __attribute__((visibility("default")))
#else
#define ZT_SETUP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

ZT_SETUP_API int16_t WEP(int16_t exitCode);
ZT_SETUP_API int32_t ZT_GETDISKFREE(uint16_t drive);
ZT_SETUP_API int32_t ZT_GETDISKSIZE(uint16_t drive);

#ifdef __cplusplus
}
#endif

#endif
