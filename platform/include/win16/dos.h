/* DOS services (interrupt 21h) over the host's files and folders.
 *
 * A DOS file handle is the process's own file descriptor. Drives: 0 is the
 * current drive, 1 is A:, 3 is C:. C: is the root file system's drive and the
 * current drive unless the host says otherwise; more letters are mapped to
 * folders by Win16MapDrive or by WIN16_DRIVES ("D=/mnt/data;E=/media/cd"). */
#ifndef WIN16_DOS_H
#define WIN16_DOS_H

#include "types.h"

WIN16_BEGIN

/* What function 36h answers; sectorsPerCluster 0xFFFF: no such drive. */
typedef struct DosDiskFree {
    uint16_t sectorsPerCluster; /* AX */
    uint16_t freeClusters;      /* BX */
    uint16_t bytesPerSector;    /* CX */
    uint16_t totalClusters;     /* DX */
} DosDiskFree;

/* Functions 3Fh and 40h: bytes transferred, or -1 (carry set). A write of 0
 * bytes sets the file's length to its current position. */
WIN16_API int32_t DosRead(uint16_t handle, FarPtr buffer, uint16_t count);
WIN16_API int32_t DosWrite(uint16_t handle, FarPtr buffer, uint16_t count);
/* As DosRead into a host buffer of the caller's (one system call). */
WIN16_API int32_t DosReadHost(uint16_t handle, void* buffer, uint16_t count);
/* Function 42h: new position, or -1. */
WIN16_API int32_t DosSeek(uint16_t handle, int32_t offset, int16_t origin);
/* Function 36h. */
WIN16_API void DosGetDiskFree(uint8_t drive, DosDiskFree* out);

/* KERNEL file calls. */
#define HFILE_ERROR ((HFILE)-1)
WIN16_API int32_t _llseek(HFILE file, int32_t offset, int16_t origin);
WIN16_API uint16_t _lread(HFILE file, FarPtr buffer, uint16_t count);

/* --- host side --- */
/* letter 'A'..'Z'; path NULL unmaps. Returns 1 on success. */
WIN16_API int Win16MapDrive(char letter, const char* path);
/* drive 1..26 */
WIN16_API int Win16SetCurrentDrive(uint8_t drive);
WIN16_API uint8_t Win16CurrentDrive(void);
/* Makes a drive answer function 36h with a fixed geometry (a floppy, say)
 * instead of its folder's file system; NULL goes back to the folder. */
WIN16_API int Win16SetDriveGeometry(char letter, const DosDiskFree* geometry);
/* Back to C: on the root file system, plus what WIN16_DRIVES names. */
WIN16_API void Win16ResetDrives(void);

WIN16_END

#endif
