// ostrel: the viewer stand-in's command line.
#include "commands/command_line.h"
#include "base/block_reuse.h"
#include "base/console.h"
#include "commands/view_command.h"
#include "desktop/desktop_viewer.h"

#include <win16/screen.h>

#include <unistd.h>

int main(int argc, char** argv) {
    ostrel::keepPictureBuffersForReuse();
    std::vector<std::string> args(argv + 1, argv + argc);
    ostrel::Command command = ostrel::parseCommandLine(args);
    // Every write to standard output and standard error is checked.
    ostrel::ConsoleStream out(STDOUT_FILENO), err(STDERR_FILENO);
    err << std::unitbuf;  // messages go out as they are made
    // With an output on standard output, the report goes to standard error.
    std::ostream& report = command.writesToStandardOutput() ? static_cast<std::ostream&>(err) : out;
    int status = 2;
    // Alone on a desktop, ostrel is the viewer of the current folder's pictures.
    if (args.empty() && ostrel::desktopPresent() && Win16OpenScreen("ostrel"))
        return ostrel::finishRun(ostrel::runDesktopViewer(ostrel::DesktopViewRequest{{"."}}, out, err), out, err);
    switch (command.kind) {
        case ostrel::Command::Kind::Help:
        case ostrel::Command::Kind::Version:
            out << command.text;
            status = 0;
            break;
        case ostrel::Command::Kind::View: status = ostrel::runView(command.view, report, err); break;
        case ostrel::Command::Kind::Resize: status = ostrel::runResize(command.resize, report, err); break;
        case ostrel::Command::Kind::Info: status = ostrel::runInfo(command.files, out, err); break;
        case ostrel::Command::Kind::Adjust: status = ostrel::runAdjust(command.adjust, report, err); break;
        case ostrel::Command::Kind::Hsv: status = ostrel::runHsv(command.hsv, out); break;
        case ostrel::Command::Kind::Fade: status = ostrel::runFade(command.fade, report, err); break;
        case ostrel::Command::Kind::UsageError:
            err << "ostrel: " << command.text << '\n' << ostrel::usageText();
            status = 2;
            break;
    }
    return ostrel::finishRun(status, out, err);
}
