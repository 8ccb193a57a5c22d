// The arguments and help texts of `ostrel adjust`, `ostrel hsv` and
// `ostrel fade`.
#include "commands/adjust_commands.h"
#include "commands/command_line.h"
#include "base/shown_name.h"
#include "base/whole_number.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <limits>

namespace ostrel {
namespace {

// A whole number in [min, max], read strictly (see parseWholeNumber).
std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t min, std::int64_t max) {
    // The phrase is dropped, because the callers word their own messages with the option's name
    // and range.
    std::string problem;
    return parseWholeNumber(text, min, max, problem);
}

// "P" or "P:MASK": percent 0..65535, mask 0..7 (7 when left out).
bool percentAndMask(const std::string& value, RowOperation& op) {
    // Without a colon the position is npos and substr takes the whole text as the percent. "120:5"
    // gives percent 120 and mask 5, which is red (4) plus blue (1). "120:" and ":5" are refused,
    // since an empty part is not a number.
    const std::size_t colon = value.find(':');
    const auto percent = wholeNumber(std::string_view(value).substr(0, colon), 0, 65535);
    const auto mask = colon == std::string::npos ? std::optional<std::int64_t>(7)
                                                 : wholeNumber(std::string_view(value).substr(colon + 1), 0, 7);
    if (!percent || !mask) return false;
    // `op` is changed only once both parts have been read, and the ranges above make the casts to
    // 16 bits exact.
    op.percent = static_cast<std::uint16_t>(*percent);
    op.mask = static_cast<std::uint16_t>(*mask);
    return true;
}

// The operations form a sequence and may each come more than once.
bool isRowOperation(const std::string& arg) {
    for (const char* name : {"--brightness", "--contrast", "--grey", "--mosaic"}) {
        const std::size_t n = std::strlen(name);
        // The character after the name decides: "--contrast" and "--contrast=50" match, but
        // "--contrasts" does not.
        if (arg.compare(0, n, name) == 0 && (arg.size() == n || arg[n] == '=')) return true;
    }
    return false;
}

}  // namespace

// Reads the arguments after the subcommand's own name, which is args[0]. Each branch returns,
// continues with the next argument, or falls through to the end of the loop, where the argument is
// taken as FILE. The result is the usage error, or empty on success. Help also returns empty, so
// the caller must look at helpText before using the request, which may then be incomplete.
std::string parseAdjustArguments(const std::vector<std::string>& args, AdjustRequest& request, std::string& helpText) {
    bool haveFile = false, operandsOnly = false;
    std::set<std::string> seen;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Made anew for each argument, so that no value, error or percent carries over from the
        // one before.
        std::string value, problem;
        bool missing = false;
        RowOperation op;
        if (operandsOnly) {
            // After "--" every argument is a file name.
        } else if (arg == "--") {
            operandsOnly = true;
            continue;
        } else if (isHelpArgument(arg)) {
            // Help ends the parse at once: a missing FILE is not reported, but an error in an
            // earlier argument has already won.
            helpText = adjustHelp();
            return {};
        } else if (!isRowOperation(arg) && repeatsAnOption(arg, seen)) {
            // The && in the condition keeps row operations out of the repeat check altogether, so
            // "--brightness 110 --brightness 110" becomes two steps.
            return givenTwice(arg);
        } else if (optionValue(args, i, "--brightness", value, missing) ||
                   optionValue(args, i, "--contrast", value, missing)) {
            // Both options share this branch, so the prefix tells which one matched; it holds for
            // "--brightness 120" and "--brightness=120" alike.
            const bool brightness = arg.rfind("--brightness", 0) == 0;
            const std::string name = brightness ? "--brightness" : "--contrast";
            if (missing) return name + " needs a value";
            if (!percentAndMask(value, op))
                return "bad " + name + " value " + quoted(value) + " (PERCENT or PERCENT:MASK, 0 to 65535 and 0 to 7)";
            op.kind = brightness ? RowOperation::Kind::Brightness : RowOperation::Kind::Contrast;
            // Appending keeps the order of the command line, which is the order in which runAdjust
            // applies the operations.
            request.operations.push_back(op);
            continue;
        } else if (arg == "--grey" || arg == "--mosaic") {
            // These two take no value and are compared whole, so "--grey=1" does not match here
            // and ends as an unknown option.
            op.kind = arg == "--grey" ? RowOperation::Kind::Grey : RowOperation::Kind::Mosaic;
            request.operations.push_back(op);
            continue;
        } else if (optionValue(args, i, "--packing", value, missing)) {
            if (missing) return "--packing needs a value";
            // Left unset when the option is absent, which runAdjust reads as 5-5-5. "555" itself
            // is refused, as packingNamed does not know it.
            request.packing = packingNamed(value);
            if (!request.packing) return "unknown packing " + quoted(value) + " (565, 655 or 664)";
            continue;
        } else if (outputOption(args, i, "--window", request.windowPng, problem) ||
                   outputOption(args, i, "--bmp", request.bmp, problem)) {
            // A matched option may still carry an error, so that is looked at before going on.
            if (!problem.empty()) return problem;
            continue;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Tested after the known options. A lone "-" is too short for this test and is taken
            // as FILE.
            return "unknown option " + quoted(arg);
        }
        // Only operands get here, whether plain or after "--", so a second one is an error
        // wherever it stands.
        if (haveFile) return "more than one FILE";
        request.file = arg;
        haveFile = true;
    }
    if (!haveFile) return "adjust needs a FILE";
    // Compares the two names as text, and only when both were given.
    if (request.windowPng && request.bmp && *request.windowPng == *request.bmp)
        return "--window and --bmp name the same file";
    return {};
}

// Takes operands only, so "-5" is reported as a bad component and not as an unknown option. The
// count is checked after the loop: "300 1" is refused for the 300, and "10 20" for having too few.
std::string parseHsvArguments(const std::vector<std::string>& args, HsvRequest& request, std::string& helpText) {
    std::vector<int> components;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (isHelpArgument(args[i])) {
            helpText = hsvHelp();
            return {};
        }
        const auto v = wholeNumber(args[i], 0, 255);
        if (!v) return "bad colour component " + quoted(args[i]) + " (0 to 255)";
        components.push_back(static_cast<int>(*v));
    }
    if (components.size() != 3) return "hsv needs three components: R G B";
    // The order is red, green, blue, as on the command line.
    request = {components[0], components[1], components[2]};
    return {};
}

// Works like parseAdjustArguments, with the same meaning of the returned string and helpText. No
// option here forms a sequence, so each one goes through the repeat check, and --factor must be
// given.
std::string parseFadeArguments(const std::vector<std::string>& args, FadeRequest& request, std::string& helpText) {
    bool haveFile = false, haveFactor = false, operandsOnly = false;
    std::set<std::string> seen;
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
            helpText = fadeHelp();
            return {};
        } else if (repeatsAnOption(arg, seen)) {
            return givenTwice(arg);
        } else if (optionValue(args, i, "--factor", value, missing)) {
            if (missing) return "--factor needs a value";
            // The whole signed 32-bit range is allowed, so 0 and negative factors are valid and
            // the cast below loses nothing.
            const auto factor = wholeNumber(value, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max());
            if (!factor) return "bad factor " + quoted(value) + " (a whole number of 32nds)";
            request.factor = static_cast<std::int32_t>(*factor);
            // A flag of its own is needed because no factor value is free to mean "not given".
            haveFactor = true;
            continue;
        } else if (optionValue(args, i, "--start", value, missing)) {
            if (missing) return "--start needs a value";
            // Starts above 20 are accepted here although they yield no records: 20 + 235 = 255 is
            // the last run of entries that fits. That outcome is not a usage error.
            const auto start = wholeNumber(value, 0, 255);
            if (!start) return "bad start " + quoted(value) + " (0 to 255)";
            request.start = static_cast<int>(*start);
            continue;
        } else if (outputOption(args, i, "--window", request.windowPng, problem)) {
            if (!problem.empty()) return problem;
            continue;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + quoted(arg);
        }
        if (haveFile) return "more than one FILE";
        request.file = arg;
        haveFile = true;
    }
    // With both missing, FILE is the one reported.
    if (!haveFile) return "fade needs a FILE";
    if (!haveFactor) return "fade needs --factor F";
    return {};
}

// The lines carry no "usage:" of their own; the seven leading spaces match the width of "usage: ",
// so they line up beneath a line that begins with it.
std::string adjustUsageLines() {
    return "       ostrel adjust FILE [--brightness P[:MASK]] [--contrast P[:MASK]] [--grey] [--mosaic]\n"
           "                     [--packing 565|655|664] [--window OUT.png] [--bmp OUT.bmp]\n"
           "       ostrel hsv R G B\n"
           "       ostrel fade FILE --factor F [--start S] [--window OUT.png]\n";
}

// The ranges, defaults and packing names repeat what parseAdjustArguments and percentAndMask
// accept, so a change there needs one here. Worked from the formulas in the text: brightness 150
// takes a level of 200 to 300, held at 255; grey turns white into 25 + 153 + 76 = 254, because
// each term is truncated by itself.
std::string adjustHelp() {
    return "usage: ostrel adjust FILE [--brightness P[:MASK]] [--contrast P[:MASK]] [--grey] [--mosaic]\n"
           "                     [--packing 565|655|664] [--window OUT.png] [--bmp OUT.bmp]\n"
           "\n"
           "Changes a picture the way the viewer does: the image of a GIF file (its first\n"
           "frame on the logical screen, as `ostrel view` shows it at depth 24) or of a\n"
           "Targa file is held as a 24-bit bitmap in memory, and the image services library\n"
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
           "  --help                 show this help\n"
           "  --                     what follows is FILE, even when it starts with '-'\n"
           "\n"
           "Targa files: uncompressed and run-length, 16 bits (5-5-5), 24 and 32 bits (the\n"
           "alpha is dropped), rows from the bottom or the top. A file is read as a Targa\n"
           "file when it does not begin like a GIF file and its name ends in .tga or its\n"
           "header reads as one. 16-bit levels of 5 bits become v x 255 / 31.\n"
           "Rows are at most 6401 pixels wide (3200 with --mosaic), the library's row buffer.\n"
           "\n"
           "An output may be neither the input nor the other output, by whatever name.\n"
           "\n"
           "Exit status: 0 the picture was changed and written; 1 the file cannot be read\n"
           "or shown whole (a message on stderr says why; when the image data is damaged\n"
           "or truncated, what was read is still changed and written); 2 a usage error,\n"
           "or outputs that name the input or each other.\n";
}

// As the text defines the terms, 200 100 50 has the value 200, the middle component 100, the
// smallest 50 and a mix of 50 percent. The 0 to 255 range must stay in step with
// parseHsvArguments.
std::string hsvHelp() {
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

// By the rule in the text, factor 48 takes a component of 200 to 300, of which the low 8 bits
// leave 44, so brightening can wrap to a dark colour. S to S + 235 is 236 entries, which makes the
// strip 944 pixels wide at 4 pixels each.
std::string fadeHelp() {
    return "usage: ostrel fade FILE --factor F [--start S] [--window OUT.png]\n"
           "\n"
           "Sets the library's palette from the colour table of a GIF file (the global\n"
           "table, else the first frame's own; entries it does not give are black), has the\n"
           "library make one step of a palette fade and prints its records: the entries S to\n"
           "S + 235, each component times F / 32 (only the low 8 bits are kept, and 0\n"
           "becomes 1), with the flags byte 4.\n"
           "\n"
           "Options:\n"
           "  --factor F        the scale in 32nds (32 keeps the colours)\n"
           "  --start S         the first entry, 0 to 255 (default 10, the entries between\n"
           "                    the 20 static colours); from 21 on the entries would run\n"
           "                    past 255, and there are no records\n"
           "  --window OUT.png  write a strip of the faded colours, 4 x 32 pixels each, as\n"
           "                    a PNG file\n"
           "  --help            show this help\n"
           "  --                what follows is FILE, even when it starts with '-'\n"
           "\n"
           "Exit status: 0 done; 1 the file cannot be read or has no colour table, or\n"
           "--window was given and there are no records (a message on stderr says why);\n"
           "2 a usage error, or a --window that names the input.\n";
}

}  // namespace ostrel
