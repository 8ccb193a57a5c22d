// The one reader of every command's arguments: each command gives a table
// of its options, and this reads the words after the command word against
// it, the same way for all.
// - "--name VALUE" and "--name=VALUE" for an option that takes a value;
//   "--name" alone for one that does not ("--name=VALUE" is then refused);
// - "--help" or "-h" asks for the command's help;
// - "--" ends the options: every word after it is an operand;
// - an option given twice is a usage error, unless it may be repeated;
// - any other word that starts with '-' is an unknown option, but "-" alone
//   (standard output, as an output's name) and "-" and a digit (a number).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ostrel {

struct OptionSpec {
    std::string name;  // "--window"
    // What the value is, for "--window needs a file name"; empty for an
    // option that takes no value.
    std::string valueNoun;
    // Takes the option (with its value); returns an empty string, or what
    // is wrong with the value.
    std::function<std::string(const std::string& value)> take;
    bool repeatable = false;  // each use counts (operations applied in turn)
};

struct ParsedArguments {
    std::vector<std::string> operands;  // in the order given
    bool help = false;                  // --help or -h was given
    std::string problem;                // the usage error, when there is one
};

// Reads args[first..] against the table. Stops at the first problem; help
// wins over problems that come after it.
ParsedArguments parseArguments(const std::vector<std::string>& args, std::size_t first,
                               const std::vector<OptionSpec>& options);

}  // namespace ostrel
