/*
 * Sorts the words in one pass from left to right: operands are collected, options are looked up in
 * the caller's table and handed at once to their take callback. Options met before a problem or a
 * help word have thus already been taken, so the caller must look at problem and help before using
 * anything it stored.
 */
#include "commands/option_parser.h"

#include "base/shown_name.h"

#include <set>

namespace ostrel {
namespace {

bool isHelpWord(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// No option starts with a digit: "-5" is a (negative) number.
bool looksLikeOption(const std::string& arg) {
    // The size test comes first, as it leaves "-" an operand and guards arg[1]; "--" passes and is
    // caught in the loop.
    return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

}  // namespace

ParsedArguments parseArguments(const std::vector<std::string>& args, std::size_t first,
                               const std::vector<OptionSpec>& options) {
    ParsedArguments parsed;
    std::set<std::string> seen;
    bool operandsOnly = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (operandsOnly || !looksLikeOption(arg)) {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            operandsOnly = true;
            continue;
        }
        if (isHelpWord(arg)) {
            parsed.help = true;
            return parsed;
        }
        const std::size_t equals = arg.find('=');
        // Without '=' the position is npos and the whole word is the name; "--a=b=c" is cut at the
        // first '='.
        const std::string name = arg.substr(0, equals);
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& o : options)
            if (o.name == name) spec = &o;
        if (!spec) {
            parsed.problem = "unknown option " + quoted(arg);
            return parsed;
        }
        if (!spec->repeatable && !seen.insert(spec->name).second) {
            parsed.problem = spec->name + " given twice";
            return parsed;
        }
        std::string value;
        if (spec->valueNoun.empty()) {
            if (equals != std::string::npos) {
                parsed.problem = spec->name + " takes no value";
                return parsed;
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next word is taken as it stands, even "--help" or "--", and stepping i keeps the
            // loop from reading it again.
            value = args[++i];
        } else {
            parsed.problem = spec->name + " needs " + spec->valueNoun;
            return parsed;
        }
        if (std::string problem = spec->take(value); !problem.empty()) {
            parsed.problem = problem;
            return parsed;
        }
    }
    return parsed;
}

}  // namespace ostrel
