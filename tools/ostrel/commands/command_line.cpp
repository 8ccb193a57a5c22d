#include "commands/command_line.h"

#include "session/colour_setup.h"
#include "session/picture_resize.h"
#include "base/shown_name.h"
#include "base/whole_number.h"

#include <limits>
#include <optional>
#include <utility>

namespace ostrel {
namespace {

Command usageError(std::string text) {
    Command c;
    c.kind = Command::Kind::UsageError;
    c.text = std::move(text);
    return c;
}

Command help(std::string text) {
    Command c;
    c.kind = Command::Kind::Help;
    c.text = std::move(text);
    return c;
}

}  // namespace

bool isHelpArgument(const std::string& arg) { return arg == "--help" || arg == "-h"; }

bool outputOption(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                  std::optional<std::string>& target, std::string& problem) {
    std::string value;
    bool missing = false;
    if (!optionValue(args, i, name, value, missing)) return false;
    if (missing || value.empty()) problem = name + " needs a file name";
    target = value;
    return true;
}

bool depthOption(const std::vector<std::string>& args, std::size_t& i, int& depth, std::string& problem) {
    std::string value;
    bool missing = false;
    if (!optionValue(args, i, "--depth", value, missing)) return false;
    if (missing) {
        problem = "--depth needs a value";
        return true;
    }
    auto parsed = parseWholeNumber(value, 3, 24, problem);
    if (!parsed || !isSupportedDepth(static_cast<int>(*parsed))) {
        problem = "unsupported depth " + quoted(value) + " (24, 16, 8, 5, 4 or 3)";
        return true;
    }
    problem.clear();
    depth = static_cast<int>(*parsed);
    return true;
}

bool optionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                 std::string& value, bool& missing) {
    const std::string& arg = args[i];
    missing = false;
    if (arg == name) {
        if (i + 1 >= args.size()) {
            missing = true;
            return true;
        }
        value = args[++i];
        return true;
    }
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

// Every frame number is taken; whether the file has that frame is for the
// file to say (exit status 1), whatever the number.
constexpr std::int64_t MaxFrameArgument = std::numeric_limits<std::int64_t>::max();

// "WxH": two whole numbers in 1..maxWidth and 1..maxHeight.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parseSize(const std::string& text, std::uint32_t maxWidth,
                                                                 std::uint32_t maxHeight) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    std::string problem;
    auto w = parseWholeNumber(std::string_view(text).substr(0, x), 1, maxWidth, problem);
    auto h = parseWholeNumber(std::string_view(text).substr(x + 1), 1, maxHeight, problem);
    if (!w || !h) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(*w), static_cast<std::uint32_t>(*h)};
}

namespace {

// "R,G,B", each a whole number 0 to 255.
std::optional<Rgb> parseColour(const std::string& text) {
    std::uint8_t parts[3] = {};
    std::size_t start = 0;
    for (int k = 0; k < 3; ++k) {
        const std::size_t comma = k < 2 ? text.find(',', start) : text.size();
        if (comma == std::string::npos) return std::nullopt;
        std::string problem;
        auto v = parseWholeNumber(std::string_view(text).substr(start, comma - start), 0, 255, problem);
        if (!v) return std::nullopt;
        parts[k] = static_cast<std::uint8_t>(*v);
        start = comma + 1;
    }
    return Rgb{parts[0], parts[1], parts[2]};
}

Command parseView(const std::vector<std::string>& args) {
    Command c;
    c.kind = Command::Kind::View;
    bool haveFile = false, operandsOnly = false, viaFile = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value, problem;
        bool missing = false;
        if (operandsOnly) {
            // After "--" every argument is a file name.
        } else if (arg == "--") {
            operandsOnly = true;
            continue;
        } else if (isHelpArgument(arg)) {
            return help(viewHelp());
        } else if (depthOption(args, i, c.view.depth, problem)) {
            if (!problem.empty()) return usageError(problem);
            continue;
        } else if (optionValue(args, i, "--frame", value, missing)) {
            if (missing) return usageError("--frame needs a value");
            auto frame = parseWholeNumber(value, 0, MaxFrameArgument, problem);
            if (!frame) return usageError("bad frame number " + quoted(value) + " (a whole number, 0 for the first)");
            c.view.frame = static_cast<std::size_t>(*frame);
            continue;
        } else if (outputOption(args, i, "--window", c.view.windowPng, problem)) {
            if (!problem.empty()) return usageError(problem);
            continue;
        } else if (outputOption(args, i, "--memory", c.view.memoryBmp, problem)) {
            if (!problem.empty()) return usageError(problem);
            continue;
        } else if (optionValue(args, i, "--packing", value, missing)) {
            if (missing) return usageError("--packing needs a value");
            c.view.packing = packingNamed(value);
            if (!c.view.packing) return usageError("unknown packing " + quoted(value) + " (565, 655 or 664)");
            continue;
        } else if (optionValue(args, i, "--zoom", value, missing)) {
            if (missing) return usageError("--zoom needs a size WxH");
            auto size = parseSize(value, MaxZoomWidth, MaxZoomHeight);
            if (!size)
                return usageError("bad zoom size " + quoted(value) + " (WxH, 1x1 to " + std::to_string(MaxZoomWidth) +
                                  "x" + std::to_string(MaxZoomHeight) + ")");
            c.view.zoom = ZoomRequest{size->first, size->second, false};
            continue;
        } else if (arg == "--via-file") {
            viaFile = true;
            continue;
        } else if (optionValue(args, i, "--background", value, missing)) {
            c.view.background = parseColour(value);
            if (missing || !c.view.background)
                return usageError("bad background " + quoted(value) + " (R,G,B, each 0 to 255)");
            continue;
        } else if (arg == "--show") {
            c.view.show = true;
            continue;
        } else if (optionValue(args, i, "--pace", value, missing)) {
            if (missing) return usageError("--pace needs a value");
            auto rate = parseWholeNumber(value, 1, 1000000, problem);
            if (!rate) return usageError("bad pace " + quoted(value) + " (1 to 1000000 lines a second)");
            c.view.linesPerSecond = static_cast<std::uint32_t>(*rate);
            continue;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + quoted(arg));
        }
        if (haveFile) {
            c.view.moreFiles.push_back(arg);
            continue;
        }
        c.view.file = arg;
        haveFile = true;
    }
    if (!haveFile) return usageError("view needs a FILE");
    if (!c.view.moreFiles.empty() && !opensDesktopViewer(c.view))
        return usageError(c.view.show ? "more than one FILE: --show of several takes only --depth and --background"
                                      : "more than one FILE (several are shown with --show)");
    if (c.view.background && !c.view.show) return usageError("--background needs --show");
    if (c.view.linesPerSecond != 0 && !c.view.show) return usageError("--pace needs --show");
    if (viaFile && !c.view.zoom) return usageError("--via-file needs --zoom");
    if (c.view.zoom) c.view.zoom->viaFile = viaFile;
    if (c.view.windowPng && c.view.memoryBmp && *c.view.windowPng == *c.view.memoryBmp)
        return usageError("--window and --memory name the same file");
    return c;
}

// adjust, hsv and fade.
Command parseAdjustCommand(const std::vector<std::string>& args) {
    Command c;
    std::string helpText, problem;
    if (args[0] == "adjust") {
        c.kind = Command::Kind::Adjust;
        problem = parseAdjustArguments(args, c.adjust, helpText);
    } else if (args[0] == "hsv") {
        c.kind = Command::Kind::Hsv;
        problem = parseHsvArguments(args, c.hsv, helpText);
    } else {
        c.kind = Command::Kind::Fade;
        problem = parseFadeArguments(args, c.fade, helpText);
    }
    if (!problem.empty()) return usageError(problem);
    if (!helpText.empty()) return help(helpText);
    return c;
}

Command parseResize(const std::vector<std::string>& args) {
    Command c;
    c.kind = Command::Kind::Resize;
    bool haveFile = false, operandsOnly = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value, problem;
        bool missing = false;
        if (operandsOnly) {
            // After "--" every argument is a file name.
        } else if (arg == "--") {
            operandsOnly = true;
            continue;
        } else if (isHelpArgument(arg)) {
            return help(resizeHelp());
        } else if (optionValue(args, i, "--width", value, missing)) {
            auto width = missing ? std::nullopt : parseWholeNumber(value, 1, MaxResizeWidth, problem);
            if (!width) return usageError("bad width " + quoted(value) + " (1 to " + std::to_string(MaxResizeWidth) + ")");
            c.resize.width = static_cast<std::uint32_t>(*width);
            continue;
        } else if (optionValue(args, i, "--height", value, missing)) {
            auto height = missing ? std::nullopt : parseWholeNumber(value, 1, MaxResizeHeight, problem);
            if (!height)
                return usageError("bad height " + quoted(value) + " (1 to " + std::to_string(MaxResizeHeight) + ")");
            c.resize.height = static_cast<std::uint32_t>(*height);
            continue;
        } else if (depthOption(args, i, c.resize.depth, problem)) {
            if (!problem.empty()) return usageError(problem);
            continue;
        } else if (outputOption(args, i, "--window", c.resize.windowPng, problem)) {
            if (!problem.empty()) return usageError(problem);
            continue;
        } else if (outputOption(args, i, "--memory", c.resize.memoryBmp, problem)) {
            if (!problem.empty()) return usageError(problem);
            continue;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option " + quoted(arg));
        }
        if (haveFile) return usageError("more than one FILE");
        c.resize.file = arg;
        haveFile = true;
    }
    if (!haveFile) return usageError("resize needs a FILE");
    if (c.resize.width == 0 || c.resize.height == 0) return usageError("resize needs --width and --height");
    if (c.resize.windowPng && c.resize.memoryBmp && *c.resize.windowPng == *c.resize.memoryBmp)
        return usageError("--window and --memory name the same file");
    return c;
}

Command parseInfo(const std::vector<std::string>& args) {
    Command c;
    c.kind = Command::Kind::Info;
    bool haveFile = false, operandsOnly = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!operandsOnly && arg == "--") {
            operandsOnly = true;
            continue;
        }
        if (!operandsOnly && isHelpArgument(arg)) return help(infoHelp());
        if (!operandsOnly && arg.size() > 1 && arg[0] == '-') return usageError("unknown option " + quoted(arg));
        if (haveFile) return usageError("more than one FILE");
        c.file = arg;
        haveFile = true;
    }
    if (!haveFile) return usageError("info needs a FILE");
    return c;
}

}  // namespace

Command parseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return usageError("no command given");
    if (isHelpArgument(args[0])) return help(usageText());
    if (args[0] == "view") return parseView(args);
    if (args[0] == "info") return parseInfo(args);
    if (args[0] == "adjust" || args[0] == "hsv" || args[0] == "fade") return parseAdjustCommand(args);
    if (args[0] == "resize") return parseResize(args);
    return usageError("unknown command " + quoted(args[0]));
}

std::string usageText() {
    return std::string("usage: ostrel view FILE [--depth D] [--window OUT.png] [--memory OUT.bmp] [--frame N]\n"
           "                   [--show [--pace N]] [--zoom WxH [--via-file]] [--packing 565|655|664]\n"
           "       ostrel info FILE\n"
           "       ostrel resize FILE --width W --height H [--memory OUT.bmp] [--window OUT.png] [--depth D]\n"
           "       (-- before FILE when its name starts with '-')\n") +
           adjustUsageLines() +
           "       ostrel COMMAND --help\n";
}

std::string viewHelp() {
    return "usage: ostrel view FILE [--depth D] [--window OUT.png] [--memory OUT.bmp] [--frame N]\n"
           "                   [--show [--pace N]] [--zoom WxH [--via-file]] [--packing 565|655|664]\n"
           "\n"
           "Shows a GIF or PCX image (told apart by the file's first bytes) the way the\n"
           "viewer does: it reads the file's headers and colour tables, prepares the\n"
           "colours for the display colour mode, and has the image services library\n"
           "decode the image straight from the open file onto a memory image (a 256-colour\n"
           "bitmap) and a window on a stand-in display. Both show the logical screen,\n"
           "first filled with the background colour.\n"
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
           "  --frame N         decode frames 0 to N (a whole number) in order onto the same\n"
           "                    memory image and window (default 0); transparent pixels of\n"
           "                    a frame keep what earlier frames drew.\n"
           "                    Disposal methods are not applied.\n"
           "  --show            show the window on the desktop (X11, the DISPLAY variable) as\n"
           "                    the lines are decoded, and keep it open until a key is pressed\n"
           "                    in it or it is closed; Escape during the decode stops it\n"
           "  --pace N          with --show: draw at most N lines a second, to watch the decode\n"
           "  --zoom WxH        then show a GIF picture resized onto a window of W x H (1x1 to\n"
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
           "Targa files (uncompressed or run-length, 16, 24 or 32 bits a pixel, rows from\n"
           "the bottom or the top) are shown too: the pixels are held as a bitmap of their\n"
           "own depth (16-bit words repacked to 5-5-5 by the image services library) and\n"
           "drawn on the window as 24-bit rows; --memory writes that bitmap. A file is read\n"
           "as a Targa file when it does not begin like a GIF file and its name ends in\n"
           ".tga or its header reads as one.\n"
           "\n"
           "Frames are at most 6148 pixels wide. The memory image is one memory block of\n"
           "at most 16 MiB (16777216 bytes): its 1064-byte head and the picture's rows,\n"
           "each rounded up to a multiple of 4 bytes, so 4096 x 4095 pixels fit and\n"
           "4096 x 4096 do not. A file is read up to its 100000th frame. A file without\n"
           "colour tables is shown in greys (pixel value v as grey v).\n"
           "\n"
           "PCX files hold 1, 2, 4 or 8 bits per pixel in one plane, 1 bit in 2 to 4 planes,\n"
           "or 24 bits in three planes; the library expands them scan line by scan line.\n"
           "24-bit pictures are drawn as they are at depths 24 and 16, and in the nearest\n"
           "of 216 colours (six levels of each primary) in the memory image and at the\n"
           "other depths.\n"
           "\n"
           "Output files are written whole or not at all, through a temporary file in\n"
           "the target's folder; a symbolic link is written through to its target, and a\n"
           "device or a FIFO is written into directly. An output may be neither the input\n"
           "nor the other output, by whatever name.\n"
           "\n"
           "Exit status: 0 the image was shown whole (every line of every frame reached\n"
           "the window); 1 the file cannot be read or shown whole, or an output cannot be\n"
           "written (a message on stderr says why; when the image data of a frame is\n"
           "damaged or ends early, or the decode was stopped by Escape, what was decoded\n"
           "is still written); 2 a usage error, or outputs that name the input or each\n"
           "other.\n";
}

std::string infoHelp() {
    return "usage: ostrel info FILE\n"
           "\n"
           "Prints the structure of a GIF file: its version, the logical screen, the colour\n"
           "tables and, for every frame, its position, size, interlace flag, local colour\n"
           "table, transparent index, disposal method, delay, LZW code size and the length\n"
           "and offset of its image data (the sub-blocks, length bytes included, up to the\n"
           "terminator). Of a PCX file: its version, encoding, window, resolution, bits\n"
           "per pixel, planes, bytes per line, palette and image data, which the library\n"
           "expands to check that it gives every line.\n"
           "\n"
           "Exit status: 0 the structure was read to its end; 1 the file cannot be read,\n"
           "is not a GIF or PCX file, holds no image or ends early (a message on stderr\n"
           "says why; what could be read is still printed); 2 a usage error.\n";
}

std::string resizeHelp() {
    return "usage: ostrel resize FILE --width W --height H [--memory OUT.bmp] [--window OUT.png]\n"
           "                     [--depth D]\n"
           "\n"
           "Decodes the first image of a GIF file as `ostrel view` does, then resizes it the\n"
           "way the viewer resizes pictures in memory: the library resamples one row a call,\n"
           "nearest neighbour, each destination row taking the source row the row map gives\n"
           "it, once on the memory image (8 bits a pixel) and once on a true-colour copy of\n"
           "it (24 bits a pixel).\n"
           "\n"
           "Options:\n"
           "  --width W         the new width, 1 to 8320\n"
           "  --height H        the new height, 1 to 4096\n"
           "  --memory OUT.bmp  write the resized memory image as a BMP file (8 bits a pixel)\n"
           "  --window OUT.png  write the resized true-colour copy as a PNG file\n"
           "  --depth D         the display colour mode of the decode (as for view; default 24)\n"
           "  --help            show this help\n"
           "  --                what follows is FILE, even when it starts with '-'\n"
           "\n"
           "Pictures up to 21845 pixels wide are resized; each bitmap lies in one memory\n"
           "block of at most 16 MiB.\n"
           "\n"
           "Exit status: 0 the picture was resized and written; 1 the file cannot be read,\n"
           "decoded whole or resized, or an output cannot be written (a message on stderr\n"
           "says why); 2 a usage error, or outputs that name the input or each other.\n";
}

}  // namespace ostrel
