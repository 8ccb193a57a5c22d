// osl: the launcher. Without arguments it runs as it always has; --help and
// --version answer without starting it (the manual page is made from them).
#include "osl.h"

#include <ostrel_version.h>

#include <cstdio>
#include <cstring>

namespace {

// Written with fputs, so a percent sign in this text needs no doubling.
const char kHelp[] =
    "usage: osl\n"
    "       osl --help | --version\n"
    "\n"
    "The launcher: shows the splash panel on the stand-in display, starts the\n"
    "viewer (ostrel, looked for beside osl and then on PATH) and ends.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Environment:\n"
    "  WIN16_DISPLAY=WxHxBITS   the stand-in display's size and colour mode\n"
    "                           (bits 4, 8, 16 or 24; 640x480x8 when unset)\n"
    "  WIN16_SNAPSHOT=FILE.png  write the display as a PNG file when the panel closes\n"
    "  WIN16_SCREEN=1           show the display in a window on the desktop\n";

}  // namespace

// Without arguments the exit code is run()'s, from 0 to 255. An answered option gives 0, or 1 when
// its text could not be written, and anything else gives 2.
int main(int argc, char** argv) {
    if (argc < 2) return osl::run();
    // The short form -h is taken too. Output may sit in the buffer until fflush, so a full disk
    // can show up only there; both results decide the exit code.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return std::fputs(kHelp, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return std::printf("osl %s\n", OSTREL_VERSION) > 0 && std::fflush(stdout) == 0 ? 0 : 1;
    std::fprintf(stderr, "osl: takes no arguments but --help or --version\n");
    return 2;
}
