// The command line of `ostrel`: subcommands, their option tables and their
// help texts.
#pragma once

#include "commands/adjust_commands.h"
#include "commands/resize_command.h"
#include "commands/view_command.h"

#include <string>
#include <vector>

namespace ostrel {

struct Command {
    enum class Kind {
        View,
        Info,
        Resize,
        Adjust,
        Hsv,
        Fade,
        Help,
        Version,
        UsageError
    } kind = Kind::UsageError;
    ViewRequest view;
    ResizeRequest resize;
    AdjustRequest adjust;
    HsvRequest hsv;
    FadeRequest fade;
    std::vector<std::string> files;  // Kind::Info
    std::string text;                // Kind::Help, Version: what to print; UsageError: what was wrong

    // An output is named "-": the report then goes to standard error.
    bool writesToStandardOutput() const;
};

// `args` without the program name.
Command parseCommandLine(const std::vector<std::string>& args);

// Help texts.
std::string usageText();
std::string viewHelp();
std::string infoHelp();
std::string resizeHelp();
std::string adjustHelp();
std::string hsvHelp();
std::string fadeHelp();

}  // namespace ostrel
