// The help texts of every command, and the usage they share.
#include "commands/command_line.h"

namespace ostrel {
namespace {

// The formats every command reads, as the help of each says them.
constexpr const char* FormatsText =
    "Files are read by their first bytes, whatever their names: GIF and PCX files\n"
    "are decoded by the image services library straight from the open file; Targa\n"
    "(true colour of 15 to 32 bits, colour-mapped and grey, plain and run-length),\n"
    "BMP (1 to 32 bits, RLE4 and RLE8, bottom-up or top-down), PNG (every colour\n"
    "type and depth, interlaced; 16-bit samples keep their high byte), JPEG\n"
    "(baseline and progressive, colour, grey and CMYK; turned as its EXIF\n"
    "orientation says), WebP (lossy and lossless, alpha, animations composed as\n"
    "browsers compose them) and TIFF (RGB, RGBA, grey, palette, 1 to 16 bits,\n"
    "LZW, deflate, PackBits, JPEG; every page a frame) files by the viewer: a\n"
    "colour-mapped or grey picture is shown through the palette as GIF files are,\n"
    "the others as 24-bit rows, over the backdrop where they are transparent. A\n"
    "Targa file, which has no magic, is known by a strict header check, or by a\n"
    "name ending in .tga.\n";

// The limits of the library that a picture may meet.
constexpr const char* LimitsText =
    "Limits: a GIF frame is at most 6148 pixels wide (the library's line buffer,\n"
    "PixelBuffer); a resize or zoom makes at most 8320 columns and 4096 rows (the\n"
    "library's column and row maps); a row operation of adjust takes rows of at\n"
    "most 6401 pixels (3200 for the mosaic: the library's row buffer). Pictures\n"
    "are held in memory blocks of at most 512 MiB and shown on displays of at most\n"
    "192 MiB (8192 x 8192 at 24 bits); sides travel as 16-bit integers.\n";

// How outputs are written.
constexpr const char* OutputsText =
    "Output files are written whole or not at all, through a temporary file in\n"
    "the target's folder; a symbolic link is written through to its target, and a\n"
    "device or a FIFO is written into directly. An existing file you could not\n"
    "open for writing is not replaced; one you may write in a folder that takes\n"
    "no new names, or with several hard links, is written in place (the output is\n"
    "made whole first). An output may be neither the input nor another output,\n"
    "by whatever name. An output named - goes to standard\n"
    "output once it is complete, and the report then to standard error. A name\n"
    "that ends in an extension must end in the one of what is written (.png or\n"
    ".bmp, in any case).\n";

// usageText places these lines between its resize lines and the closing --help and --version
// lines. The adjust and hsv synopses are written out a second time at the head of adjustHelp and
// hsvHelp, so a new option of adjust has to be entered in both places, or the general usage and
// the command's own help drift apart.
std::string adjustUsageLines() {
    // Seven spaces stand in for the word "usage: " of the first line, so that each "ostrel" falls
    // in one column. A wrapped line of adjust starts at column 21, under FILE: 7 for the margin, 7
    // for "ostrel " and 7 for "adjust ". The last line ends in a line break because usageText
    // appends its next piece directly.
    return "       ostrel adjust FILE [--brightness P[:MASK]] [--contrast P[:MASK]] [--grey] [--mosaic]\n"
           "                     [--packing 565|655|664] [--window OUT.png] [--bmp OUT.bmp]\n"
           "                     [--frame N] [--background C]\n"
           "       ostrel hsv R G B\n"
           "       ostrel fade FILE --factor F [--start S] [--window OUT.png]\n";
}

}  // namespace

// Joins three pieces: the view, info and resize lines, then adjustUsageLines, then the two closing
// lines. Ranges, defaults and exit statuses are left to the help function of each command. Nothing
// derives one text from the other, so a new command needs its line here as well as its own help,
// and a new option of view or resize has to be added here and in viewHelp or resizeHelp.
std::string usageText() {
    // A new string is built at each call and belongs to the caller, so nothing is shared between
    // calls. The word "usage: " may stand on the first line alone, since the others, those of
    // adjustUsageLines among them, are indented by its width. Options of view wrap to column 19 (7
    // for the margin and 12 for "ostrel view "), those of resize to column 21.
    return std::string(
               "usage: ostrel view FILE [--depth D] [--window OUT.png] [--memory OUT.bmp] [--frame N]\n"
               "                   [--picture OUT.png] [--background C]\n"
               "                   [--show [--pace N]] [--zoom WxH [--via-file]] [--packing 565|655|664]\n"
               "       ostrel view FILE|FOLDER... --show [--depth D] [--background R,G,B]\n"
               "       ostrel    (alone, on a desktop: the viewer on the current folder's pictures)\n"
               "       ostrel info FILE...\n"
               "       ostrel resize FILE --width W --height H [--memory OUT.bmp] [--window OUT.png] [--depth D]\n"
               "                     [--frame N] [--background C]\n"
               "       (-- before FILE when its name starts with '-')\n") +
           adjustUsageLines() +
           "       ostrel COMMAND --help\n"
           "       ostrel --version\n";
}

// Describes two ways of running that share one command word. opensDesktopViewer in
// view_command.cpp chooses between them, so the text on --show has to change with it: `--show
// --pace 50`, for one, leaves the key-driven viewer and gives a single decode drawn in a window.
// --background is listed twice for the same reason: runView hands the viewer a plain colour, black
// by default, and the single decode a backdrop, which is a checkerboard by default.
std::string viewHelp() {
    // One operand of the first + must be a std::string, as two character pointers cannot be added;
    // from there on the left side is a string, and LimitsText and OutputsText need no wrapping. No
    // empty line follows FormatsText here, so the sentence on full-colour pictures continues its
    // paragraph. The 8320x4096 of --zoom repeats by hand a limit that LimitsText gives too. The
    // 216 colours are six levels in each of three primaries, 6 x 6 x 6.
    return "usage: ostrel view FILE [--depth D] [--window OUT.png] [--memory OUT.bmp] [--frame N]\n"
           "                   [--picture OUT.png] [--background C]\n"
           "                   [--show [--pace N]] [--zoom WxH [--via-file]] [--packing 565|655|664]\n"
           "       ostrel view FILE|FOLDER... --show [--depth D] [--background R,G,B]\n"
           "\n"
           "Shows a picture the way the viewer does: it reads the file's headers and\n"
           "colour tables, prepares the colours for the display colour mode, and has the\n"
           "image services library decode a GIF or PCX image straight from the open file\n"
           "onto a memory image (a 256-colour bitmap) and a window on a stand-in display.\n"
           "Both show the logical screen, transparent at first; the file's background\n"
           "colour index is not used.\n"
           "\n"
           "Options:\n"
           "  --depth D         the display colour mode:\n"
           "                      24  true colour (the default)\n"
           "                      16  high colour (5-6-5)\n"
           "                       8  256 colours through a palette; the memory image then\n"
           "                          holds the system-palette entries the colours are shown in\n"
           "                       5  16 colours, dithered over four rows and columns\n"
           "                       4  16 colours, dithered over two rows\n"
           "                       3  16 colours, each image colour as the nearest pure colour\n"
           "  --window OUT.png  write the window's pixels as a PNG file\n"
           "  --memory OUT.bmp  write the memory image as a BMP file (8 bits per pixel)\n"
           "  --frame N         show frame N (a whole number, 0 for the first; the default)\n"
           "                    composed as browsers compose it: frames 0 to N are decoded\n"
           "                    in order onto a transparent logical screen, each in its own\n"
           "                    colours, its transparent entry keeping what lies beneath,\n"
           "                    and after each its disposal applied (2: its rectangle\n"
           "                    cleared, 3: what it covered put back)\n"
           "  --background C    what the window shows where the picture is transparent:\n"
           "                    the colour C, as R,G,B (0 to 255 each) or #RRGGBB; by default\n"
           "                    a checkerboard of two greys in squares of 8 pixels\n"
           "  --picture OUT.png write the composed frame at full colour with its\n"
           "                    transparency (an RGBA PNG file), whatever the depth\n"
           "  --show            without outputs, zoom, pace or frame: the desktop viewer (X11,\n"
           "                    the DISPLAY variable), one window for every FILE and every\n"
           "                    picture of every FOLDER (in name order), driven by keys:\n"
           "                    Right/Space/Page Down, Left/BackSpace/Page Up, Home, End: files;\n"
           "                    n, N: frames; p: play or pause; + - 0 1: zoom, fit, actual size;\n"
           "                    Control and the wheel: zoom; h j k l, the wheel, a drag: scroll;\n"
           "                    d: next display mode;\n"
           "                    b B c C g m r: brightness, contrast, grey, mosaic, as read;\n"
           "                    f: fade (depth 8); i: information; s: save the window as a PNG\n"
           "                    file in the current folder; Escape: stop a decode, else quit;\n"
           "                    q or closing the window: quit. With an output: show the window\n"
           "                    on the desktop as the lines are decoded, and keep it open until\n"
           "                    a key is pressed in it or it is closed; Escape during the\n"
           "                    decode stops it\n"
           "  --background R,G,B  with the viewer: the colour around the picture (default 0,0,0)\n"
           "  --pace N          with --show: draw at most N lines a second, to watch the decode\n"
           "  --zoom WxH        then show the picture resized onto a window of W x H (1x1 to\n"
           "                    8320x4096) by the library, band by band, nearest neighbour, from\n"
           "                    a memory device context holding it at its own size; --window\n"
           "                    writes that window\n"
           "  --via-file        with --zoom: take the rows from a raw file of the picture's\n"
           "                    device rows, written with the library first\n"
           "  --packing P       a 16-bit Targa file's words are packed 565, 655 or 664\n"
           "                    (red, green, blue from the top bit) rather than 5-5-5\n"
           "  --help            show this help\n"
           "  --                what follows is FILE, even when it starts with '-'\n"
           "\n"
           "\n" +
           std::string(FormatsText) +
           "A picture held at full colour is drawn on the window as 24-bit rows and held\n"
           "as a bitmap of its own depth (16-bit Targa words repacked to 5-5-5 by the\n"
           "library); --memory writes that bitmap.\n"
           "\n" +
           LimitsText +
           "A GIF file is read up to its 100000th frame. A file without colour tables is\n"
           "shown in greys (pixel value v as grey v).\n"
           "\n"
           "PCX files hold 1, 2, 4 or 8 bits per pixel in one plane, 1 bit in 2 to 4 planes,\n"
           "or 24 bits in three planes; the library expands them scan line by scan line.\n"
           "24-bit pictures are drawn as they are at depths 24 and 16, and in the nearest\n"
           "of 216 colours (six levels of each primary) in the memory image and at the\n"
           "other depths.\n"
           "\n" +
           OutputsText +
           "\n"
           "Exit status: 0 the image was shown whole (every line of every frame reached\n"
           "the window); 1 the file cannot be read or shown whole, or an output cannot be\n"
           "written (a message on stderr says why; when the image data of a frame is\n"
           "damaged or ends early, or the decode was stopped by Escape, what was decoded\n"
           "is still written); 2 a usage error, or outputs that name the input or each\n"
           "other.\n";
}

// LimitsText and OutputsText are left out: info has no output option and neither resizes nor
// adjusts. The exit paragraph follows runInfo and infoOfFile: of three files whose second cannot
// be read, the first and third are still described, and the status is 1. A file that ends early
// has its readable part printed before the problem is reported, so output and status 1 can come
// together.
std::string infoHelp() {
    // FormatsText has to come before the exit paragraph, which speaks of "no format above". The
    // length of image data that the text promises counts the length bytes as well as the data:
    // sub-blocks of 255 and 10 data bytes give 256 + 11 = 267 before the terminator.
    return "usage: ostrel info FILE...\n"
           "\n"
           "Prints the structure of a GIF file: its version, the logical screen, the colour\n"
           "tables and, for every frame, its position, size, interlace flag, local colour\n"
           "table, transparent index, disposal method, delay, LZW code size and the length\n"
           "and offset of its image data (the sub-blocks, length bytes included, up to the\n"
           "terminator). Of a PCX file: its version, encoding, window, resolution, bits\n"
           "per pixel, planes, bytes per line, palette and image data, which the library\n"
           "expands to check that it gives every line. Of the other formats: the kind of\n"
           "file, its size, its colour table and whether it is transparent. Several files\n"
           "are described in turn, a blank line between them.\n"
           "\n" +
           std::string(FormatsText) +
           "\n"
           "Exit status: 0 every structure was read to its end; 1 a file cannot be read,\n"
           "is of no format above, holds no image or ends early (a message on stderr\n"
           "says why; what could be read is still printed, and the other files are\n"
           "described); 2 a usage error.\n";
}

// The bounds 8320 and 4096 are the library's column and row maps. They are typed out here, in
// LimitsText and under --zoom in viewHelp, so a change has to reach all three. The largest result
// stays well inside the memory block named further down: 8320 pixels of 3 bytes make 24960 bytes a
// row, and 4096 such rows about 97.5 MiB of the 512.
std::string resizeHelp() {
    // Each shared paragraph ends its own last line, so the "\n" put between them makes an empty
    // line and not a mere line end. The exit paragraph follows runResize: damage in the picture
    // gives status 1 although the resized picture is still written, and names that clash are
    // looked for before the decode. --memory has two meanings in the text, an 8-bit image or, for
    // a picture without a colour table, its resized 24-bit bitmap.
    return "usage: ostrel resize FILE --width W --height H [--memory OUT.bmp] [--window OUT.png]\n"
           "                     [--depth D] [--frame N] [--background C]\n"
           "\n"
           "Reads a picture (of an animation frame 0, or frame N composed) as `ostrel view` does, then resizes it\n"
           "the way the viewer resizes pictures in memory: the library resamples one row a\n"
           "call, nearest neighbour, each destination row taking the source row the row map\n"
           "gives it, once on the memory image (8 bits a pixel) and once on a true-colour\n"
           "copy of it (24 bits a pixel). A picture held at full colour (no colour table)\n"
           "is resized once, at 24 bits, from its own bitmap, and --memory writes that.\n"
           "\n"
           "Options:\n"
           "  --width W         the new width, 1 to 8320\n"
           "  --height H        the new height, 1 to 4096\n"
           "  --memory OUT.bmp  write the resized memory image as a BMP file\n"
           "  --window OUT.png  write the resized true-colour copy as a PNG file\n"
           "  --depth D         the display colour mode of the decode (as for view; default 24)\n"
           "  --frame N         resize frame N of an animation, composed as view shows it\n"
           "  --background C    the colour behind transparent pixels, R,G,B or #RRGGBB (as for\n"
           "                    view; by default a checkerboard of greys)\n"
           "  --help            show this help\n"
           "  --                what follows is FILE, even when it starts with '-'\n"
           "\n"
           "Pictures up to 21845 pixels wide are resized; each bitmap lies in one memory\n"
           "block of at most 512 MiB.\n"
           "\n" +
           std::string(FormatsText) + "\n" + LimitsText + "\n" + OutputsText +
           "\n"
           "Exit status: 0 the picture was resized and written; 1 the file cannot be read,\n"
           "decoded whole or resized, or an output cannot be written (a message on stderr\n"
           "says why); 2 a usage error, or outputs that name the input or each other.\n";
}

// The scale of --contrast turns at 100, which the text has to make plain: 150 pushes levels away
// from the middle by 50 percent, 40 draws them towards it by 40 percent, and 99 draws them almost
// onto it while 100 does nothing. A mask is a sum, so `--brightness 150:5` scales blue (1) and red
// (4) and leaves green alone; a blue of 200 would become 300 and is held at 255.
std::string adjustHelp() {
    // LimitsText is not joined in; the one limit of rows, 6401 pixels or 3200 for the mosaic, is
    // typed out instead and has to agree with that text. The grey formula truncates term by term,
    // so white does not stay quite white: 25 + 153 + 76 = 254. A mosaic of 5 x 5 pixels averages
    // four blocks, and its last column and top row keep their pixels. Five-bit levels cover the
    // whole range, as 31 x 255 / 31 = 255.
    return "usage: ostrel adjust FILE [--brightness P[:MASK]] [--contrast P[:MASK]] [--grey] [--mosaic]\n"
           "                     [--packing 565|655|664] [--window OUT.png] [--bmp OUT.bmp]\n"
           "                     [--frame N] [--background C]\n"
           "\n"
           "Changes a picture the way the viewer does: the picture (a GIF file's first\n"
           "frame on the logical screen; each as `ostrel view` shows it at depth 24) is\n"
           "held as a 24-bit bitmap in memory, and the image services library\n"
           "changes it row by row, the operations in the order given. The result is shown\n"
           "on a 24-bit window.\n"
           "\n"
           "Operations (each may be given more than once):\n"
           "  --brightness P[:MASK]  each selected channel times P / 100, at most 255\n"
           "  --contrast P[:MASK]    P of 100 or more pushes the levels away from the middle\n"
           "                         by P - 100 percent; below 100 draws them towards it by\n"
           "                         P percent, on all channels whatever MASK says; 0 and 100\n"
           "                         change nothing\n"
           "                         P: 0 to 65535. MASK: the channels, 1 blue, 2 green,\n"
           "                         4 red, added up (default 7, all three)\n"
           "  --grey                 true grey: B / 10 + 6G / 10 + 3R / 10, each term truncated\n"
           "  --mosaic               every 2 x 2 block of pixels becomes its average colour;\n"
           "                         rows pair from the bottom, and the last column of an odd\n"
           "                         width and the top row of an odd height keep their pixels\n"
           "\n"
           "Options:\n"
           "  --packing 565|655|664  the words of a 16-bit Targa file are packed 5-6-5, 6-5-5\n"
           "                         or 6-6-4 (red, green, blue from the top bit) rather than\n"
           "                         5-5-5; the rows are repacked to 5-5-5 by the library\n"
           "  --window OUT.png       write the window's pixels as a PNG file\n"
           "  --bmp OUT.bmp          write the changed 24-bit bitmap as a BMP file\n"
           "  --frame N              change frame N of a GIF animation, composed as view shows it\n"
           "  --background C         the colour behind a GIF's transparent pixels, R,G,B or\n"
           "                         #RRGGBB (by default a checkerboard of greys, as view shows)\n"
           "  --help                 show this help\n"
           "  --                     what follows is FILE, even when it starts with '-'\n"
           "\n"
           "16-bit Targa levels of 5 bits become v x 255 / 31.\n"
           "Rows are at most 6401 pixels wide (3200 with --mosaic), the library's row buffer.\n"
           "\n" +
           std::string(FormatsText) + "\n" + OutputsText +
           "\n"
           "Exit status: 0 the picture was changed and written; 1 the file cannot be read\n"
           "or shown whole (a message on stderr says why; when the image data is damaged\n"
           "or truncated, what was read is still changed and written); 2 a usage error,\n"
           "or outputs that name the input or each other.\n";
}

// None of the shared paragraphs is joined in, since the command reads no file and writes none; for
// the same reason the exit paragraph has no status 1. The saturation described here runs against
// the common HSV scale, in which a grey has 0: here a grey gives 255, and a colour with a
// component of 0 gives 0. Keep that sentence when the text is shortened, or the printed numbers
// will be misread.
std::string hsvHelp() {
    // By these definitions `ostrel hsv 200 100 50` has the value 200, the middle component 100,
    // the smallest 50, red as its primary colour and a mix of 50, as 100 is half of 200. The hue
    // is in tenths, so 1200 stands for 120 degrees. Two equal largest components are both primary,
    // which is why the text says "component or components".
    return "usage: ostrel hsv R G B\n"
           "\n"
           "Analyses one colour (red, green and blue, each 0 to 255) with the image services\n"
           "library and prints what it finds: the hue in tenths of a degree, the saturation\n"
           "(255 for a grey, 0 when a component is 0), the value (the largest component),\n"
           "the middle component, the primary colour (the largest component or components),\n"
           "the secondary colour the hue leans towards, the mix (the middle component as a\n"
           "percentage of the largest) and the smallest component.\n"
           "\n"
           "Exit status: 0 done; 2 a usage error.\n";
}

// The bounds of --start follow from the fixed length of a step: S to S + 235 is 236 entries. With
// the default 10 they are entries 10 to 245, which leaves ten static colours at either end of a
// 256-entry palette. 20 is the last start that works, as 20 + 235 = 255; 21 would need entry 256.
// Values from 21 to 255 are therefore accepted but give no records, which by the exit paragraph is
// a failure when --window asks for a strip.
std::string fadeHelp() {
    // A component is cut to its low 8 bits and not held at 255, so a factor above 32 can darken:
    // with F = 64 a component of 200 becomes 400, and 400 - 256 = 144 is kept. With F = 16 it
    // becomes 100. The text has its own sentence on where the palette comes from in place of
    // FormatsText, because a picture without a colour table is refused here, while the other
    // commands show it.
    return "usage: ostrel fade FILE --factor F [--start S] [--frame N] [--window OUT.png]\n"
           "\n"
           "Sets the library's palette from the colour table of a picture (of a GIF file\n"
           "frame N's own table, else the global one; of a PCX, BMP or Targa file its\n"
           "palette; entries it does not give are black), has the\n"
           "library make one step of a palette fade and prints its records: the entries S to\n"
           "S + 235, each component times F / 32 (only the low 8 bits are kept, and 0\n"
           "becomes 1), with the flags byte 4.\n"
           "\n"
           "Options:\n"
           "  --factor F        the scale in 32nds (32 keeps the colours)\n"
           "  --frame N         the frame of a GIF file whose colours are faded (0, the\n"
           "                    first, by default)\n"
           "  --start S         the first entry, 0 to 255 (default 10, the entries between\n"
           "                    the 20 static colours); from 21 on the entries would run\n"
           "                    past 255, and there are no records\n"
           "  --window OUT.png  write a strip of the faded colours, 4 x 32 pixels each, as\n"
           "                    a PNG file\n"
           "  --help            show this help\n"
           "  --                what follows is FILE, even when it starts with '-'\n"
           "\n"
           "A picture without a colour table (true colour) cannot be faded: that is said\n"
           "in one line, exit status 1.\n"
           "\n"
           "Exit status: 0 done; 1 the file cannot be read or has no colour table, or\n"
           "--window was given and there are no records (a message on stderr says why);\n"
           "2 a usage error, or a --window that names the input.\n";
}

}  // namespace ostrel
