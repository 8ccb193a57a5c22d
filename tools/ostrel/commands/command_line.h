// The command line of `ostrel`: subcommands, options and their help texts.
#pragma once

#include "commands/adjust_commands.h"
#include "commands/resize_command.h"
#include "commands/view_command.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

struct Command {
    enum class Kind { View, Info, Resize, Adjust, Hsv, Fade, Help, UsageError } kind = Kind::UsageError;
    ViewRequest view;   // Kind::View
    ResizeRequest resize;  // Kind::Resize
    AdjustRequest adjust;
    HsvRequest hsv;
    FadeRequest fade;
    std::string file;   // Kind::Info
    std::string text;   // Kind::Help: the help to print; UsageError: what was wrong
};

// `args` without the program name.
Command parseCommandLine(const std::vector<std::string>& args);

// Splits "--name=value" and takes "--name value" from the next argument;
// false when args[i] is not the option `name`.
bool optionValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                 std::string& value, bool& missing);

// True when `arg` is an option ("--name" or "--name=value") already in
// `seen`; records it otherwise. Options are given once: a second one would
// silently overrule the first.
bool repeatsAnOption(const std::string& arg, std::set<std::string>& seen);

// The usage error for an option given twice.
std::string givenTwice(const std::string& arg);

// "--help" or "-h".
bool isHelpArgument(const std::string& arg);

// optionValue for an option naming an output file: false when args[i] is
// not `name`; else the file goes to `target`, and `problem` says when no
// name was given.
bool outputOption(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
                  std::optional<std::string>& target, std::string& problem);

// optionValue for --depth: false when args[i] is not --depth; else a depth
// the line output has goes to `depth`, and `problem` says what was wrong.
bool depthOption(const std::vector<std::string>& args, std::size_t& i, int& depth, std::string& problem);

std::string usageText();
std::string viewHelp();
std::string infoHelp();
std::string resizeHelp();

}  // namespace ostrel
