/* Tasks, modules and their resources, procedure instances and WinExec
 * (KERNEL).
 *
 * A task is a thread of the host that has called InitTask: it runs one
 * instance of a module (a program), has its own message queue (USER) and
 * ends with Win16EndTask. All tasks of a process share one system: the
 * module table, the window classes, the screen, the clock and the keyboard.
 * A module is known by its name, without regard to case; a second task of
 * the same module is a second instance and learns of the first through
 * hPrevInstance, as programs under Windows do. */
#ifndef WIN16_KERNEL_H
#define WIN16_KERNEL_H

#include "types.h"

WIN16_BEGIN

typedef uint16_t HINSTANCE;
typedef uint16_t HTASK;

/* Any procedure; cast to the procedure's own type to call it. */
typedef void (*FARPROC)(void);

/* Resource types. */
#define RT_CURSOR 1
#define RT_BITMAP 2
#define RT_ICON 3
#define RT_MENU 4
#define RT_DIALOG 5
#define RT_STRING 6

/* A name that is a number: MAKEINTRESOURCE(id). */
#define MAKEINTRESOURCE(id) ((const char*)(uintptr_t)(uint16_t)(id))
#define IS_INTRESOURCE(p) (((uintptr_t)(p) >> 16) == 0)

/* One resource of a module: an icon is a device-independent image (header,
 * colour table, XOR bits, AND mask, the height counting both), a dialog
 * template is in the binary template format (see user.h). */
typedef struct Win16Resource {
    uint16_t type;
    const char* name; /* compared without regard to case; or MAKEINTRESOURCE */
    const void* data;
    uint32_t size;
} Win16Resource;

/* What the loader knows of a program: its name and its resources. The
 * memory must stay valid while any instance of the module runs. */
typedef struct Win16Module {
    const char* name;
    const Win16Resource* resources;
    uint16_t resourceCount;
} Win16Module;

/* What InitTask hands the program's start-up code. */
typedef struct Win16TaskStart {
    HINSTANCE instance;
    HINSTANCE previousInstance; /* a running instance of the same module, or 0 */
    const char* commandLine;    /* the command tail, "" when none */
    int16_t showCommand;        /* SW_SHOWNORMAL */
} Win16TaskStart;

/* --- calls the programs make --- */
/* Makes the calling thread a task running an instance of the module named
 * by Win16LoadModule. Returns 1, or 0 when the thread has no module or is
 * a task already. */
WIN16_API BOOL16 InitTask(Win16TaskStart* start);
WIN16_API HTASK GetCurrentTask(void);

/* Starts a program without waiting for it. The first word of the command
 * line is the program; the rest are its arguments, split at blanks. A name
 * without a folder is looked for in the folder of the running program, then
 * in each folder of PATH; the current folder only where PATH names it (an
 * empty entry or "."), as a shell does. A name ending in ".exe"
 * (any case) also matches a program of the name without it. Nothing goes
 * through a shell. Returns a value above 31 when the program was started,
 * else an error: 2 not found, 8 out of memory, 11 not a program, 14 could
 * not be run. */
WIN16_API uint16_t WinExec(const char* commandLine, uint16_t show);

/* A procedure instance: a distinct address standing for proc bound to the
 * instance's data, valid until FreeProcInstance. The calls that take a
 * procedure (DialogBox, ...) accept an instance or a plain procedure; an
 * instance already freed is refused. Returns 0 when proc is 0 or every
 * instance is in use. */
WIN16_API FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
WIN16_API void FreeProcInstance(FARPROC proc);

/* --- host side --- */
/* The loader's share of starting a program on the calling thread: the
 * module it runs. Call before InitTask. */
WIN16_API void Win16LoadModule(const Win16Module* module);
/* Ends the calling thread's task as the program's exit would: its windows
 * are destroyed, its timers stopped, its queue dropped, and the window
 * classes of its module unregistered when no other instance runs. The
 * process goes on. A thread that ends while it is a task ends it so. */
WIN16_API void Win16EndTask(void);

WIN16_END

#endif
