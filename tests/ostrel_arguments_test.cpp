// How the viewer stand-in reads numbers from its command line and prints the
// names it is given.
#include <gtest/gtest.h>

#include "base/shown_name.h"
#include "base/whole_number.h"
#include "commands/command_line.h"
#include "commands/option_parser.h"

#include <limits>

namespace {

// Tests the text handling behind the command line without starting the program: numbers held to a
// range, names made printable, and argument lists turned into a Command. Each test runs a table of
// inputs and expected results through one loop, so a new rule is usually a new row. Bad input
// comes back as a value: an empty optional with a problem text, or a Command of kind UsageError
// whose text begins with the message.
constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();

// The edges matter most, both of the caller's range and of int64_t itself: one past either 64-bit
// limit is refused, neither wrapped nor clamped. Leading zeros and "-0" count as plain digits,
// while a plus sign, blanks, hexadecimal, exponents and fractions do not.
TEST(WholeNumber, TakesDigitsOnlyAndRefusesWhatLiesOutsideTheRange) {
    struct Case {
        const char* text;
        std::int64_t min, max;
        // Empty when the text has to be refused.
        std::optional<std::int64_t> value;
    };
    const Case cases[] = {
        {"8", 3, 24, 8},
        {"08", 3, 24, 8},
        {"24", 3, 24, 24},
        {"25", 3, 24, std::nullopt},
        {"2", 3, 24, std::nullopt},
        {"-4294967288", 3, 24, std::nullopt},  // wrapped to 8 in 32 bits
        {"4294967304", 3, 24, std::nullopt},   // likewise
        {"-1", 0, 10, std::nullopt},
        {"-0", 0, 10, 0},
        {"+8", 3, 24, std::nullopt},
        {" 8", 3, 24, std::nullopt},
        {"8 ", 3, 24, std::nullopt},
        {"0x10", 0, 100, std::nullopt},
        {"1e2", 0, 1000, std::nullopt},
        {"1.0", 0, 10, std::nullopt},
        {"", 0, 10, std::nullopt},
        {"-", Min, Max, std::nullopt},
        {"9223372036854775807", 0, Max, Max},
        {"9223372036854775808", 0, Max, std::nullopt},
        {"99999999999999999999999", 0, Max, std::nullopt},
        {"-9223372036854775808", Min, Max, Min},
        {"-9223372036854775809", Min, Max, std::nullopt},
        {"-5", -10, -3, -5},
        {"-2", -10, -3, std::nullopt},
        {"0", -10, -3, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string problem;
        auto value = ostrel::parseWholeNumber(c.text, c.min, c.max, problem);
        EXPECT_EQ(value, c.value) << '"' << c.text << "\" in " << c.min << " to " << c.max;
        // A problem text is set exactly when no value is returned. The string is new for each row,
        // so a message left by an earlier row cannot satisfy the check.
        EXPECT_EQ(problem.empty(), c.value.has_value()) << c.text << ": " << problem;
    }
    std::string problem;
    ostrel::parseWholeNumber("30", 3, 24, problem);
    EXPECT_EQ(problem, "out of range (3 to 24)");
    // The second character is the letter O, so the form is at fault and not the range. The string
    // still holds the previous message, which must be replaced and not added to.
    ostrel::parseWholeNumber("3O", 3, 24, problem);
    EXPECT_EQ(problem, "not a whole number");
}

TEST(ShownName, PrintableNamesStandAndTheRestAreQuotedAndEscaped) {
    struct Case {
        // These are std::string because one name contains a zero byte, which would end a C string
        // early. That row passes its length of five explicitly.
        std::string name, shown;
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: \x9F
    // directly before "e.gif" would be read as \x9Fe. The same holds for \xAE before "fig.exe".
    const Case cases[] = {
        {"plain.gif", "plain.gif"},
        {"with space/and-dash.gif", "with space/and-dash.gif"},
        {"gr\xC3\xBC\xC3\x9F"
         "e.gif",
         "gr\xC3\xBC\xC3\x9F"
         "e.gif"},                                         // valid UTF-8
        {"\xF0\x9F\x96\xBC.gif", "\xF0\x9F\x96\xBC.gif"},  // four bytes
        {"new\nline.gif", "\"new\\nline.gif\""},
        {"a\rb\tc", "\"a\\rb\\tc\""},
        {"\x1B[2Jwiped.gif", "\"\\x1B[2Jwiped.gif\""},
        {"del\x7F", "\"del\\x7F\""},
        {std::string("nul\0x", 5), "\"nul\\x00x\""},
        {"\xFF.gif", "\"\\xFF.gif\""},                     // not UTF-8
        {"\xC0\xAF", "\"\\xC0\\xAF\""},                    // overlong '/'
        {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},           // a surrogate
        {"\xF4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},  // beyond U+10FFFF
        {"cut\xE2\x82", "\"cut\\xE2\\x82\""},              // sequence cut short
        {"c1\xC2\x85", "\"c1\\u0085\""},                   // NEXT LINE
        {"abc\xE2\x80\xAE"
         "fig.exe",
         "\"abc\\u202Efig.exe\""},  // right-to-left override
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ostrel::shownName(c.name), c.shown);
        // quoted() adds the quotes even to a name that shownName() leaves bare, so the front and
        // back checks hold for every row.
        std::string q = ostrel::quoted(c.name);
        EXPECT_EQ(q.front(), '"');
        EXPECT_EQ(q.back(), '"');
        // The cast is needed where char is signed: a UTF-8 byte such as 0xC3 would be negative
        // there and pass for a control character.
        for (char ch : q) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << c.shown;
    }
    EXPECT_EQ(ostrel::quoted("plain"), "\"plain\"");
}

// The one parser, for every command: the same rules whatever the table.
TEST(CommandLine, EveryCommandReadsItsOptionsByTheSameRules) {
    using Kind = ostrel::Command::Kind;
    struct Case {
        std::vector<std::string> args;
        Kind kind;
        const char* problem;  // the start of the usage error, for UsageError
    };
    // No row creates the file f, since these checks stop at the arguments. The order of arguments
    // decides some rows: in "view --help --bogus" the help request wins before the unknown option
    // is reached, while in "view --bogus --help" the unknown option is met first. Among the
    // program's own options, "--version --help" gives help.
    const Case cases[] = {
        // Repeated options, each command.
        {{"view", "f", "--depth", "8", "--depth", "8"}, Kind::UsageError, "--depth given twice"},
        {{"view", "f", "--show", "--show"}, Kind::UsageError, "--show given twice"},
        {{"view", "f", "--frame=1", "--frame", "2"}, Kind::UsageError, "--frame given twice"},
        {{"resize", "f", "--width", "2", "--height", "2", "--height", "3"}, Kind::UsageError, "--height given twice"},
        {{"adjust", "f", "--bmp", "a.bmp", "--bmp", "b.bmp"}, Kind::UsageError, "--bmp given twice"},
        {{"fade", "f", "--factor", "1", "--factor", "2"}, Kind::UsageError, "--factor given twice"},
        {{"fade", "f", "--factor", "1", "--start", "2", "--start=2"}, Kind::UsageError, "--start given twice"},
        // ... but operations are applied in turn.
        {{"adjust", "f", "--grey", "--grey", "--brightness", "50", "--brightness=60"}, Kind::Adjust, ""},
        // Missing values name what is missing.
        {{"view", "f", "--window"}, Kind::UsageError, "--window needs a file name"},
        {{"view", "f", "--zoom"}, Kind::UsageError, "--zoom needs a size WxH"},
        {{"resize", "f", "--height", "2", "--width"}, Kind::UsageError, "--width needs a value"},
        {{"fade", "f", "--factor"}, Kind::UsageError, "--factor needs a value"},
        {{"adjust", "f", "--window="}, Kind::UsageError, "--window needs a file name"},
        // Unknown options, and values given to flags.
        {{"view", "f", "--bmp", "x.bmp"}, Kind::UsageError, "unknown option \"--bmp\""},
        {{"info", "--frame", "1", "f"}, Kind::UsageError, "unknown option \"--frame\""},
        {{"hsv", "1", "2", "3", "--grey"}, Kind::UsageError, "unknown option \"--grey\""},
        {{"adjust", "f", "--grey=1"}, Kind::UsageError, "--grey takes no value"},
        {{"view", "f", "-x"}, Kind::UsageError, "unknown option \"-x\""},
        // "--" ends the options; help is an operand after it.
        {{"view", "--", "--help"}, Kind::View, ""},
        {{"info", "--", "-a", "--", "--depth"}, Kind::Info, ""},
        {{"view", "--", "a", "b"}, Kind::UsageError, "more than one FILE"},
        {{"view", "--help", "--bogus"}, Kind::Help, ""},
        {{"view", "--bogus", "--help"}, Kind::UsageError, "unknown option"},
        {{"fade", "-h"}, Kind::Help, ""},
        // The program's own options, before any command, by the same rules.
        {{"--version"}, Kind::Version, ""},
        {{"-h", "view"}, Kind::Help, ""},
        {{"--version", "--help"}, Kind::Help, ""},
        {{"--version", "view"}, Kind::UsageError, "--version takes no arguments"},
        {{"--version=1"}, Kind::UsageError, "--version takes no value"},
        {{"--version", "--version"}, Kind::UsageError, "--version given twice"},
        {{"--bogus", "--version"}, Kind::UsageError, "unknown option \"--bogus\""},
        {{"--"}, Kind::UsageError, "unknown command \"--\""},
        {{"-5"}, Kind::UsageError, "unknown command \"-5\""},
        // Strict numbers.
        {{"view", "f", "--pace", "10", "--show", "--frame", "+1"}, Kind::UsageError, "bad frame number \"+1\""},
        {{"resize", "f", "--width", "0", "--height", "1"}, Kind::UsageError, "bad width \"0\" (1 to 8320)"},
        {{"view", "f", "--show", "--pace", "0"}, Kind::UsageError, "bad pace \"0\" (1 to 1000000 lines a second)"},
        {{"fade", "f", "--factor", "1", "--start", "-1"}, Kind::UsageError, "bad start \"-1\" (0 to 255)"},
        {{"view", "f", "--zoom", "8321x1"}, Kind::UsageError, "bad zoom size \"8321x1\""},
        {{"view", "f", "--zoom", "8320x4096"}, Kind::View, ""},
        {{"hsv", "1", "2", "-3"}, Kind::UsageError, "bad colour component \"-3\""},
        // Outputs: "-" is standard output, an extension must match.
        {{"view", "f", "--window", "-"}, Kind::View, ""},
        {{"view", "f", "--window", "-", "--memory", "-"},
         Kind::UsageError,
         "--window and --memory both name standard output"},
        {{"view", "f", "--window", "OUT.PNG", "--memory", "dir.d/m.BMP"}, Kind::View, ""},
        {{"view", "f", "--window", "out.jpg"}, Kind::UsageError, "--window writes a PNG file, but \"out.jpg\""},
        {{"resize", "f", "--width", "1", "--height", "1", "--memory", "m.png"},
         Kind::UsageError,
         "--memory writes a BMP file"},
        {{"adjust", "f", "--bmp", "b.gif"}, Kind::UsageError, "--bmp writes a BMP file"},
        {{"fade", "f", "--factor", "1", "--window", "w.bmp"}, Kind::UsageError, "--window writes a PNG file"},
        {{"view", "f", "--window", "dir.png/.hidden"}, Kind::View, ""},
        // info takes several files.
        {{"info", "a", "b", "c"}, Kind::Info, ""},
        {{"info"}, Kind::UsageError, "info needs a FILE"},
    };
    for (const Case& c : cases) {
        std::string shown;
        // Joined only to label a failing row.
        for (const std::string& a : c.args) shown += a + " ";
        const ostrel::Command parsed = ostrel::parseCommandLine(c.args);
        EXPECT_EQ(parsed.kind, c.kind) << shown << ": " << parsed.text;
        if (c.kind == Kind::UsageError) {
            // A prefix test: rfind from position 0 matches only at the start, so a row may give
            // just the beginning of a longer message.
            EXPECT_EQ(parsed.text.rfind(c.problem, 0), 0u) << shown << ": " << parsed.text;
        }
    }
    const ostrel::Command info = ostrel::parseCommandLine({"info", "--", "-a", "--", "--depth"});
    // Only the first "--" ends the options. The second is an operand like its neighbours, and "-a"
    // and "--depth" are file names here.
    EXPECT_EQ(info.files, (std::vector<std::string>{"-a", "--", "--depth"}));
    const ostrel::Command adjust = ostrel::parseCommandLine({"adjust", "f", "--grey", "--brightness=60:1", "--grey"});
    // An assertion that stops the test, because the next lines index into the list. Repeated
    // operations are neither merged nor reordered, so the brightness step stays between the two
    // greys.
    ASSERT_EQ(adjust.adjust.operations.size(), 3u);
    EXPECT_EQ(adjust.adjust.operations[1].percent, 60);
    // The value "60:1" is split at the colon: 60 is the percentage and 1 the mask.
    EXPECT_EQ(adjust.adjust.operations[1].mask, 1);
}

}  // namespace
