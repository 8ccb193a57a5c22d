// ostrel: the viewer stand-in's command line.
#include "command_line.h"
#include "view_command.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ostrel::Command command = ostrel::parseCommandLine(args);
    switch (command.kind) {
    case ostrel::Command::Kind::Help:
        std::cout << command.text;
        return 0;
    case ostrel::Command::Kind::View:
        return ostrel::runView(command.view, std::cout, std::cerr);
    case ostrel::Command::Kind::Info:
        return ostrel::runInfo(command.file, std::cout, std::cerr);
    case ostrel::Command::Kind::Adjust:
        return ostrel::runAdjust(command.adjust, std::cout, std::cerr);
    case ostrel::Command::Kind::Hsv:
        return ostrel::runHsv(command.hsv, std::cout);
    case ostrel::Command::Kind::Fade:
        return ostrel::runFade(command.fade, std::cout, std::cerr);
    case ostrel::Command::Kind::UsageError:
        break;
    }
    std::cerr << "ostrel: " << command.text << '\n' << ostrel::usageText();
    return 2;
}
