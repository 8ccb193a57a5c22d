/* Everything the stand-in offers. */
#ifndef WIN16_WIN16_H
#define WIN16_WIN16_H

#include "dos.h"
#include "gdi.h"
#include "kernel.h"
#include "keyboard.h"
#include "memory.h"
#include "png.h"
#include "screen.h"
#include "types.h"
#include "user.h"

#endif
