// The command line of `ostrel`: subcommands, options and their help texts.
#pragma once

#include "resize_command.h"
#include "view_command.h"

#include <string>
#include <vector>

namespace ostrel {

struct Command {
    enum class Kind { View, Info, Resize, Help, UsageError } kind = Kind::UsageError;
    ViewRequest view;   // Kind::View
    ResizeRequest resize;  // Kind::Resize
    std::string file;   // Kind::Info
    std::string text;   // Kind::Help: the help to print; UsageError: what was wrong
};

// `args` without the program name.
Command parseCommandLine(const std::vector<std::string>& args);

std::string usageText();
std::string viewHelp();
std::string infoHelp();
std::string resizeHelp();

}  // namespace ostrel
