// Every command's table of options, read by the one parser, and the checks
// that tie options together.
#include "commands/command_line.h"

#include "commands/option_parser.h"
#include "base/output_name.h"
#include "base/shown_name.h"
#include "base/whole_number.h"
#include "session/colour_setup.h"
#include "session/picture_resize.h"

#include <ostrel_version.h>

#include <limits>
#include <optional>
#include <utility>

namespace ostrel {
namespace {

// A command that is only a text: a usage error, a help or the version.
Command textCommand(Command::Kind kind, std::string text) {
    Command c;
    c.kind = kind;
    c.text = std::move(text);
    return c;
}

Command usageError(std::string text) { return textCommand(Command::Kind::UsageError, std::move(text)); }

Command help(std::string text) { return textCommand(Command::Kind::Help, std::move(text)); }

// The parser's own explanation is dropped, because the callers word their messages with the
// option's name and range. A malformed or out-of-range number gives nullopt.
std::optional<std::int64_t> wholeNumber(std::string_view text, std::int64_t min, std::int64_t max) {
    std::string problem;
    return parseWholeNumber(text, min, max, problem);
}

// An output file of the given format; "-" is standard output.
OptionSpec outputOption(const std::string& name, OutputFormat format, std::optional<std::string>& target) {
    // The handler runs after this function has returned, so name and format are captured by copy.
    // The target is captured by reference and must outlive the parse. As in the other option
    // handlers here, an empty string means the value was accepted.
    return {name, "a file name", [name, format, &target](const std::string& value) -> std::string {
                if (value.empty()) return name + " needs a file name";
                if (std::string problem = outputNameProblem(name, value, format); !problem.empty()) return problem;
                // Stored after both checks, so a refused name leaves the target as it was.
                target = value;
                return {};
            }};
}

OptionSpec depthOption(int& depth) {
    return {"--depth", "a value", [&depth](const std::string& value) -> std::string {
                auto parsed = wholeNumber(value, 3, 24);
                // The range alone would let values such as 7 through; isSupportedDepth closes
                // those gaps. The range check comes first so that the cast gets a small number.
                if (!parsed || !isSupportedDepth(static_cast<int>(*parsed)))
                    return "unsupported depth " + quoted(value) + " (24, 16, 8, 5, 4 or 3)";
                depth = static_cast<int>(*parsed);
                return {};
            }};
}

OptionSpec packingOption(std::optional<Packing>& packing) {
    return {"--packing", "a value", [&packing](const std::string& value) -> std::string {
                packing = packingNamed(value);
                if (!packing) return "unknown packing " + quoted(value) + " (565, 655 or 664)";
                return {};
            }};
}

// A whole number from min to max, "bad NOUN "VALUE" (MIN to MAX UNIT)" when
// it is not one.
template <class Number>
OptionSpec numberOption(const std::string& name, const std::string& noun, std::int64_t min, std::int64_t max,
                        Number& target, const std::string& unit = "") {
    // The unit is joined straight to the maximum, so it has to bring its own leading space: "
    // lines a second" gives "(1 to 1000000 lines a second)".
    return {name, "a value", [noun, min, max, &target, unit](const std::string& value) -> std::string {
                const auto number = wholeNumber(value, min, max);
                if (!number)
                    return "bad " + noun + " " + quoted(value) + " (" + std::to_string(min) + " to " +
                           std::to_string(max) + unit + ")";
                // The cast does not check anything, so callers must choose min and max that fit in
                // Number.
                target = static_cast<Number>(*number);
                return {};
            }};
}

OptionSpec flagOption(const std::string& name, bool& flag) {
    // The empty description goes with an option that takes no value; the handler ignores its
    // argument.
    return {name, "", [&flag](const std::string&) {
                flag = true;
                return std::string();
            }};
}

// Every frame number is taken; whether the file has that frame is for the
// file to say (exit status 1), whatever the number.
constexpr std::int64_t MaxFrameArgument = std::numeric_limits<std::int64_t>::max();

OptionSpec frameOption(std::size_t& frame) {
    return {"--frame", "a value", [&frame](const std::string& value) -> std::string {
                auto number = wholeNumber(value, 0, MaxFrameArgument);
                if (!number) return "bad frame number " + quoted(value) + " (a whole number, 0 for the first)";
                frame = static_cast<std::size_t>(*number);
                return {};
            }};
}

OptionSpec backgroundOption(Backdrop& backdrop) {
    return {"--background", "a colour (R,G,B or #RRGGBB)", [&backdrop](const std::string& value) -> std::string {
                std::string problem;
                auto parsed = parseBackdrop(value, problem);
                // The reason comes from parseBackdrop and is added after the quoted value, so the
                // user sees which part of the colour was wrong.
                if (!parsed) return "bad background colour " + quoted(value) + ": " + problem;
                backdrop = *parsed;
                return {};
            }};
}

// "WxH": two whole numbers in 1..maxWidth and 1..maxHeight.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parseSize(const std::string& text, std::uint32_t maxWidth,
                                                                 std::uint32_t maxHeight) {
    // The first lower-case x splits the text: "640x480" gives 640 and 480. In "64x48x2" the height
    // would be "48x2", which is not a number, so the whole size is refused.
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    auto w = wholeNumber(std::string_view(text).substr(0, x), 1, maxWidth);
    auto h = wholeNumber(std::string_view(text).substr(x + 1), 1, maxHeight);
    if (!w || !h) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(*w), static_cast<std::uint32_t>(*h)};
}

// The one FILE a command takes, or what is wrong.
std::string oneFile(const ParsedArguments& parsed, const std::string& command, std::string& file) {
    if (parsed.operands.empty()) return command + " needs a FILE";
    // parseView compares this exact text to replace it with a longer explanation, so a change of
    // wording has to be made in both places.
    if (parsed.operands.size() > 1) return "more than one FILE";
    file = parsed.operands[0];
    return {};
}

// Two outputs may not name the same file by the same spelling (other names
// of one file are found once they are looked up); standard output takes
// one output at most.
std::string distinctOutputs(const char* a, const std::optional<std::string>& pa, const char* b,
                            const std::optional<std::string>& pb) {
    // Outputs that were not asked for cannot clash. Two that are both "-" get their own wording,
    // since standard output is not a file name.
    if (pa && pb && *pa == *pb)
        return std::string(a) + " and " + b + (*pa == "-" ? " both name standard output" : " name the same file");
    return {};
}

// Help wins over every problem, so `ostrel fade --help` works without a FILE or a factor. A
// problem from the parser comes next, ahead of the command's own checks, which may merely follow
// from it.
Command finish(Command c, const ParsedArguments& parsed, std::string (*helpText)(), const std::string& problem) {
    if (parsed.help) return help(helpText());
    if (!parsed.problem.empty()) return usageError(parsed.problem);
    if (!problem.empty()) return usageError(problem);
    return c;
}

Command parseView(const std::vector<std::string>& args) {
    Command c;
    c.kind = Command::Kind::View;
    // The handlers below write through this reference into c, so c must stay in place until
    // parseArguments has returned; moving it into finish afterwards is fine.
    ViewRequest& v = c.view;
    // Kept outside the request because --via-file may come before --zoom, when there is no
    // ZoomRequest to hold it yet.
    bool viaFile = false;
    std::optional<ZoomRequest> zoom;
    const std::vector<OptionSpec> options = {
        depthOption(v.depth),
        frameOption(v.frame),
        backgroundOption(v.backdrop),
        outputOption("--window", OutputFormat::Png, v.windowPng),
        outputOption("--memory", OutputFormat::Bmp, v.memoryBmp),
        outputOption("--picture", OutputFormat::Png, v.picturePng),
        packingOption(v.packing),
        {"--zoom", "a size WxH",
         [&zoom](const std::string& value) -> std::string {
             auto size = parseSize(value, MaxZoomWidth, MaxZoomHeight);
             if (!size)
                 return "bad zoom size " + quoted(value) + " (WxH, 1x1 to " + std::to_string(MaxZoomWidth) + "x" +
                        std::to_string(MaxZoomHeight) + ", the library's column and row maps)";
             zoom = ZoomRequest{size->first, size->second, false};
             return {};
         }},
        flagOption("--via-file", viaFile),
        flagOption("--show", v.show),
        numberOption("--pace", "pace", 1, 1000000, v.linesPerSecond, " lines a second"),
    };
    // Parsing starts at index 1 because args[0] is the command's own name.
    ParsedArguments parsed = parseArguments(args, 1, options);
    // opensDesktopViewer judges the request as a whole, so the zoom must be in it before the call.
    // It is stored again below, once viaFile is known.
    v.zoom = zoom;
    // The desktop viewer takes several files and folders; every other form one file.
    if (opensDesktopViewer(v) && parsed.operands.size() > 1) {
        // The first file stays as the operand that oneFile accepts and the rest move aside: for a,
        // b and c, file is a and moreFiles holds b and c.
        v.moreFiles.assign(parsed.operands.begin() + 1, parsed.operands.end());
        parsed.operands.resize(1);
    }
    std::string problem = oneFile(parsed, "view", v.file);
    // Several files are still here only when the request does not open the desktop viewer. The
    // message then depends on whether --show was given.
    if (problem == "more than one FILE")
        problem = v.show ? "more than one FILE: --show of several takes only --depth and --background"
                         : "more than one FILE (several are shown with --show)";
    // The desktop viewer shows its pictures on the one colour given.
    if (v.backdrop.isSolid()) {
        // A solid backdrop has the same colour everywhere, so the pixel at 0,0 stands for it.
        // Other backdrops leave v.background at its default.
        const Rgba c = v.backdrop.at(0, 0);
        v.background = Rgb{c.red, c.green, c.blue};
    }
    // --pace accepts 1 and up, so 0 can only mean that it was not given. From here each check runs
    // only while problem is empty, which keeps the first one found.
    if (problem.empty() && v.linesPerSecond != 0 && !v.show) problem = "--pace needs --show";
    if (problem.empty() && viaFile && !zoom) problem = "--via-file needs --zoom";
    // Three outputs make three pairs, and each pair needs its own comparison. A new output needs
    // one against every existing one.
    if (problem.empty()) problem = distinctOutputs("--window", v.windowPng, "--memory", v.memoryBmp);
    if (problem.empty()) problem = distinctOutputs("--picture", v.picturePng, "--window", v.windowPng);
    if (problem.empty()) problem = distinctOutputs("--picture", v.picturePng, "--memory", v.memoryBmp);
    // Joins the two options now that both have been read, then replaces the copy stored earlier,
    // which still had viaFile false.
    if (zoom) zoom->viaFile = viaFile;
    v.zoom = zoom;
    return finish(std::move(c), parsed, viewHelp, problem);
}

Command parseInfo(const std::vector<std::string>& args) {
    Command c;
    c.kind = Command::Kind::Info;
    const ParsedArguments parsed = parseArguments(args, 1, {});
    // Unlike the commands that use oneFile, this one accepts a list of files and refuses just an
    // empty one.
    c.files = parsed.operands;
    const std::string problem = c.files.empty() ? "info needs a FILE" : "";
    return finish(std::move(c), parsed, infoHelp, problem);
}

Command parseResize(const std::vector<std::string>& args) {
    Command c;
    c.kind = Command::Kind::Resize;
    ResizeRequest& r = c.resize;
    const std::vector<OptionSpec> options = {
        numberOption("--width", "width", 1, MaxResizeWidth, r.width),
        numberOption("--height", "height", 1, MaxResizeHeight, r.height),
        depthOption(r.depth),
        frameOption(r.frame),
        backgroundOption(r.backdrop),
        outputOption("--window", OutputFormat::Png, r.windowPng),
        outputOption("--memory", OutputFormat::Bmp, r.memoryBmp),
    };
    const ParsedArguments parsed = parseArguments(args, 1, options);
    std::string problem = oneFile(parsed, "resize", r.file);
    // Both options start at 1, so a 0 here shows that the option was left out.
    if (problem.empty() && (r.width == 0 || r.height == 0)) problem = "resize needs --width and --height";
    if (problem.empty()) problem = distinctOutputs("--window", r.windowPng, "--memory", r.memoryBmp);
    return finish(std::move(c), parsed, resizeHelp, problem);
}

// "P" or "P:MASK": percent 0..65535, mask 0..7 (7 when left out).
bool percentAndMask(const std::string& value, RowOperation& op) {
    // Without a colon, find returns npos and substr takes the whole text as the percentage. "150"
    // gives 150 with mask 7, "150:4" gives 150 with mask 4, and "150:9" is refused because of its
    // mask.
    const std::size_t colon = value.find(':');
    const auto percent = wholeNumber(std::string_view(value).substr(0, colon), 0, 65535);
    const auto mask = colon == std::string::npos ? std::optional<std::int64_t>(7)
                                                 : wholeNumber(std::string_view(value).substr(colon + 1), 0, 7);
    if (!percent || !mask) return false;
    // The operation is changed only after both parts have parsed, so a refused value never leaves
    // half of its settings behind.
    op.percent = static_cast<std::uint16_t>(*percent);
    op.mask = static_cast<std::uint16_t>(*mask);
    return true;
}

OptionSpec levelOperation(const std::string& name, RowOperation::Kind kind, std::vector<RowOperation>& ops) {
    OptionSpec spec{name, "a value", [name, kind, &ops](const std::string& value) -> std::string {
                        RowOperation op;
                        op.kind = kind;
                        if (!percentAndMask(value, op))
                            return "bad " + name + " value " + quoted(value) +
                                   " (PERCENT or PERCENT:MASK, 0 to 65535 and 0 to 7)";
                        // Appending, rather than setting a field, keeps the order of the command
                        // line, which is the order AdjustRequest promises.
                        ops.push_back(op);
                        return {};
                    }};
    // Without this mark an option could not be given twice, as in `--brightness 120:1 --brightness
    // 80:4`, where each use adds its own operation.
    spec.repeatable = true;
    return spec;
}

OptionSpec plainOperation(const std::string& name, RowOperation::Kind kind, std::vector<RowOperation>& ops) {
    OptionSpec spec{name, "", [kind, &ops](const std::string&) {
                        // Percent and mask keep their defaults, since these operations take no
                        // value.
                        RowOperation op;
                        op.kind = kind;
                        ops.push_back(op);
                        return std::string();
                    }};
    spec.repeatable = true;
    return spec;
}

Command parseAdjust(const std::vector<std::string>& args) {
    Command c;
    c.kind = Command::Kind::Adjust;
    AdjustRequest& a = c.adjust;
    // The first four options share one vector, so different kinds keep their order relative to
    // each other: `--grey --contrast 150 --grey` yields three operations in that sequence.
    const std::vector<OptionSpec> options = {
        levelOperation("--brightness", RowOperation::Kind::Brightness, a.operations),
        levelOperation("--contrast", RowOperation::Kind::Contrast, a.operations),
        plainOperation("--grey", RowOperation::Kind::Grey, a.operations),
        plainOperation("--mosaic", RowOperation::Kind::Mosaic, a.operations),
        packingOption(a.packing),
        frameOption(a.frame),
        backgroundOption(a.backdrop),
        outputOption("--window", OutputFormat::Png, a.windowPng),
        outputOption("--bmp", OutputFormat::Bmp, a.bmp),
    };
    const ParsedArguments parsed = parseArguments(args, 1, options);
    std::string problem = oneFile(parsed, "adjust", a.file);
    if (problem.empty()) problem = distinctOutputs("--window", a.windowPng, "--bmp", a.bmp);
    return finish(std::move(c), parsed, adjustHelp, problem);
}

Command parseHsv(const std::vector<std::string>& args) {
    Command c;
    c.kind = Command::Kind::Hsv;
    const ParsedArguments parsed = parseArguments(args, 1, {});
    std::string problem;
    std::vector<int> components;
    for (const std::string& word : parsed.operands) {
        const auto v = wholeNumber(word, 0, 255);
        if (!v) {
            // The first bad word ends the loop, and the count check below is then skipped. `hsv 10
            // 300` therefore complains about 300 and not about a missing component.
            problem = "bad colour component " + quoted(word) + " (0 to 255)";
            break;
        }
        components.push_back(static_cast<int>(*v));
    }
    if (problem.empty() && components.size() != 3) problem = "hsv needs three components: R G B";
    // An empty problem guarantees exactly three components here, which makes the three indexes
    // valid.
    if (problem.empty()) c.hsv = {components[0], components[1], components[2]};
    return finish(std::move(c), parsed, hsvHelp, problem);
}

Command parseFade(const std::vector<std::string>& args) {
    Command c;
    c.kind = Command::Kind::Fade;
    FadeRequest& f = c.fade;
    // Any 32-bit number is a valid factor, 0 and negatives included, and the field already starts
    // at 32. No value could mean "not given", so a separate flag records it.
    bool haveFactor = false;
    const std::vector<OptionSpec> options = {
        {"--factor", "a value",
         [&f, &haveFactor](const std::string& value) -> std::string {
             const auto factor = wholeNumber(value, std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max());
             if (!factor) return "bad factor " + quoted(value) + " (a whole number of 32nds)";
             f.factor = static_cast<std::int32_t>(*factor);
             haveFactor = true;
             return {};
         }},
        numberOption("--start", "start", 0, 255, f.start),
        frameOption(f.frame),
        outputOption("--window", OutputFormat::Png, f.windowPng),
    };
    const ParsedArguments parsed = parseArguments(args, 1, options);
    std::string problem = oneFile(parsed, "fade", f.file);
    if (problem.empty() && !haveFactor) problem = "fade needs --factor F";
    return finish(std::move(c), parsed, fadeHelp, problem);
}

// The program's own options, before any command: --help and --version.
Command parseProgramOptions(const std::vector<std::string>& args) {
    bool version = false;
    // Parsing starts at index 0 here, since args[0] is itself an option and not a command name.
    const ParsedArguments parsed = parseArguments(args, 0, {flagOption("--version", version)});
    // The same order as in finish: help first, then the parser's problem, and only then the
    // version.
    if (parsed.help) return help(usageText());
    if (!parsed.problem.empty()) return usageError(parsed.problem);
    if (version) {
        if (!parsed.operands.empty()) return usageError("--version takes no arguments");
        return textCommand(Command::Kind::Version, std::string("ostrel ") + OSTREL_VERSION + "\n");
    }
    // Reached when the first word begins with a dash but led to neither help, a problem nor the
    // version. args[0] exists because parseCommandLine has already turned away an empty list.
    return usageError("unknown command " + quoted(args[0]));
}

}  // namespace

bool Command::writesToStandardOutput() const {
    // Requests of the other commands keep their outputs unset, so the whole list can be searched
    // without looking at kind. A new output option must be added here, or its "-" would not send
    // the report to standard error and the two would mix.
    const std::optional<std::string>* outputs[] = {&view.windowPng,   &view.memoryBmp,   &view.picturePng,
                                                   &resize.windowPng, &resize.memoryBmp, &adjust.windowPng,
                                                   &adjust.bmp,       &fade.windowPng};
    for (const std::optional<std::string>* o : outputs)
        if (*o && isStandardOutput(**o)) return true;
    return false;
}

Command parseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return usageError("no command given");
    // The length test comes first, so an empty word is never indexed. A lone "-" is not an option
    // and ends as an unknown command.
    if (args[0].size() > 1 && args[0][0] == '-') return parseProgramOptions(args);
    if (args[0] == "view") return parseView(args);
    if (args[0] == "info") return parseInfo(args);
    if (args[0] == "resize") return parseResize(args);
    if (args[0] == "adjust") return parseAdjust(args);
    if (args[0] == "hsv") return parseHsv(args);
    if (args[0] == "fade") return parseFade(args);
    return usageError("unknown command " + quoted(args[0]));
}

}  // namespace ostrel
