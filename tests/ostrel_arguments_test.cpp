// How the viewer stand-in reads numbers from its command line and prints the
// names it is given.
#include <gtest/gtest.h>

#include "base/shown_name.h"
#include "base/whole_number.h"

#include <limits>

namespace {

constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();

TEST(WholeNumber, TakesDigitsOnlyAndRefusesWhatLiesOutsideTheRange) {
    struct Case {
        const char* text;
        std::int64_t min, max;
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
        EXPECT_EQ(problem.empty(), c.value.has_value()) << c.text << ": " << problem;
    }
    std::string problem;
    ostrel::parseWholeNumber("30", 3, 24, problem);
    EXPECT_EQ(problem, "out of range (3 to 24)");
    ostrel::parseWholeNumber("3O", 3, 24, problem);
    EXPECT_EQ(problem, "not a whole number");
}

TEST(ShownName, PrintableNamesStandAndTheRestAreQuotedAndEscaped) {
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {"plain.gif", "plain.gif"},
        {"with space/and-dash.gif", "with space/and-dash.gif"},
        {"gr\xC3\xBC\xC3\x9F" "e.gif", "gr\xC3\xBC\xC3\x9F" "e.gif"},  // valid UTF-8
        {"\xF0\x9F\x96\xBC.gif", "\xF0\x9F\x96\xBC.gif"},               // four bytes
        {"new\nline.gif", "\"new\\nline.gif\""},
        {"a\rb\tc", "\"a\\rb\\tc\""},
        {"\x1B[2Jwiped.gif", "\"\\x1B[2Jwiped.gif\""},
        {"del\x7F", "\"del\\x7F\""},
        {std::string("nul\0x", 5), "\"nul\\x00x\""},
        {"\xFF.gif", "\"\\xFF.gif\""},                   // not UTF-8
        {"\xC0\xAF", "\"\\xC0\\xAF\""},                  // overlong '/'
        {"\xED\xA0\x80", "\"\\xED\\xA0\\x80\""},          // a surrogate
        {"\xF4\x90\x80\x80", "\"\\xF4\\x90\\x80\\x80\""},  // beyond U+10FFFF
        {"cut\xE2\x82", "\"cut\\xE2\\x82\""},              // sequence cut short
        {"c1\xC2\x85", "\"c1\\u0085\""},                   // NEXT LINE
        {"abc\xE2\x80\xAE" "fig.exe", "\"abc\\u202Efig.exe\""},  // right-to-left override
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ostrel::shownName(c.name), c.shown);
        std::string q = ostrel::quoted(c.name);
        EXPECT_EQ(q.front(), '"');
        EXPECT_EQ(q.back(), '"');
        for (char ch : q) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << c.shown;
    }
    EXPECT_EQ(ostrel::quoted("plain"), "\"plain\"");
}

}  // namespace
