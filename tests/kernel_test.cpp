// Tasks and instances, and WinExec finding and starting programs.
#include <gtest/gtest.h>
#include <win16/win16.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/fake_programs.h"

namespace {

using testsupport::ScratchFolder;
using testsupport::StartLog;

// Tasks belong to threads here, so each extra instance is played by a thread of its own. Every
// thread is joined before its results are read, which keeps the order fixed and the structs free
// of races.
TEST(Tasks, InstancesOfOneModuleKnowTheirPredecessor) {
    Win16TaskStart none{};
    // A new thread is used because no module has been loaded on it, which is the condition under
    // test.
    std::thread([&] { EXPECT_EQ(InitTask(&none), 0); }).join();  // no module loaded

    const Win16Module program{"Program", nullptr, 0}, other{"OTHER", nullptr, 0};
    Win16LoadModule(&program);
    Win16TaskStart first{};
    ASSERT_TRUE(InitTask(&first));
    EXPECT_EQ(first.previousInstance, 0);
    EXPECT_NE(first.instance, 0);
    EXPECT_STREQ(first.commandLine, "");
    EXPECT_EQ(first.showCommand, SW_SHOWNORMAL);
    // A thread holds one task at a time, so a second InitTask is refused until Win16EndTask.
    EXPECT_EQ(InitTask(&none), 0);  // a task already
    const HTASK task = GetCurrentTask();
    EXPECT_NE(task, 0);

    Win16TaskStart second{}, stranger{};
    // The first task is still running on the main thread, so an instance started here must find it
    // as its predecessor.
    std::thread([&] {
        const Win16Module sameName{"PROGRAM", nullptr, 0};  // names match without regard to case
        Win16LoadModule(&sameName);
        InitTask(&second);
        EXPECT_NE(GetCurrentTask(), task);
        // The task has to end before this thread can start another one for a different module.
        Win16EndTask();
        Win16LoadModule(&other);
        InitTask(&stranger);
        Win16EndTask();
        EXPECT_EQ(GetCurrentTask(), 0);
    }).join();
    EXPECT_EQ(second.previousInstance, first.instance);
    EXPECT_NE(second.instance, first.instance);
    // The first program is still running, but it is another module and so does not count as a
    // predecessor.
    EXPECT_EQ(stranger.previousInstance, 0);

    Win16EndTask();
    EXPECT_EQ(GetCurrentTask(), 0);
    Win16TaskStart again{};
    // No module is loaded again: the thread keeps its module after the task has ended.
    ASSERT_TRUE(InitTask(&again));
    EXPECT_EQ(again.previousInstance, 0);  // the first has ended
    Win16EndTask();

    // A thread that ends without ending its task takes the task with it.
    std::thread([&] {
        Win16LoadModule(&program);
        Win16TaskStart forgotten{};
        InitTask(&forgotten);
    }).join();
    // Had the forgotten task stayed registered, its instance would show up here as the
    // predecessor.
    ASSERT_TRUE(InitTask(&again));
    EXPECT_EQ(again.previousInstance, 0);
    Win16EndTask();
}

// Saves PATH before each test and puts it back afterwards, since the tests change it for the whole
// process.
class Exec : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // The text is copied because the pointer from getenv may not survive a later setenv. An
        // unset PATH is restored as an empty one.
        savedPath_ = path != nullptr ? path : "";
    }
    void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }
    std::string savedPath_;
};

// The current folder is searched only where PATH names it, as a shell does:
// a program lying where one stands is never started unasked.
TEST_F(Exec, FindsProgramsOnThePathAndInTheCurrentFolderOnlyWherePathNamesIt) {
    struct Case {
        const char* what;
        // A "-" at the end of a name asks for a file without execute permission; it is not part of
        // the name.
        std::vector<std::string> programs;  // "folder/name": the script says "folder"
        const char* path;                   // PATH: folders of the scratch folder; "!x" stands for x itself
        const char* command;
        std::string started;  // "" when nothing may start
    };
    const Case cases[] = {
        {"not the current folder unasked", {"./prog"}, "a", "prog", ""},
        {"not the current folder before the path", {"./prog", "a/prog"}, "a", "prog", "a"},
        {"the current folder where PATH says \".\"", {"./prog"}, "!.", "prog", "."},
        {"the current folder where PATH has an empty entry", {"./prog"}, "!", "prog", "."},
        {"the current folder in its place on the path", {"./prog", "a/prog"}, "a:!.", "prog", "a"},
        {"the current folder first where PATH puts it first", {"./prog", "a/prog"}, "!.:a", "prog", "."},
        {"path in order", {"a/prog", "b/prog"}, "b:a", "prog", "b"},
        {".exe matches the name without it", {"a/prog"}, "a", "prog.exe", "a"},
        {".exe in any case", {"a/prog"}, "a", "prog.EXE", "a"},
        {"the exact name first", {"./prog", "./prog.exe"}, "!.", "prog.exe", "./prog.exe"},
        {"arguments follow", {"./prog"}, "!.", "prog  one two", ". one two"},
        {"a folder in the name", {"a/prog", "./prog"}, "", "a/prog", "a"},
        {"names are case-sensitive", {"./Prog"}, "!.", "prog", ""},
        {"not executable is skipped", {"./prog-", "b/prog"}, "!.:b", "prog", "b"},
        {"no .exe rule for other endings", {"./prog"}, "!.", "prog.com", ""},
        {"nothing found", {}, "a", "prog", ""},
        {"empty command", {"./prog"}, "!.", "   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        StartLog log;
        // Taken by value, because the mark is cut off the name below.
        for (std::string p : c.programs) {
            bool executable = true;
            if (p.back() == '-') {
                p.pop_back();
                executable = false;
            }
            const std::string where = p.substr(0, p.rfind('/'));
            const std::string name = p.substr(p.rfind('/') + 1);
            // Each script reports its folder, except that prog.exe reports its own name. Otherwise
            // the exact-name case could not tell it from ./prog, which lies in the same folder.
            const std::string says = name == "prog.exe" ? "./prog.exe" : where;
            folder.write(p, log.script(says), executable);
        }
        // Starting with a folder that does not exist means there is always something before the
        // first colon. "!.:b" becomes "/nonexistent:.:" and then the full path of b; "!" alone
        // leaves a trailing colon, which is an empty entry.
        std::string path = "/nonexistent";
        for (std::string rest = c.path; !rest.empty();) {
            const size_t colon = rest.find(':');
            std::string entry = rest.substr(0, colon);
            // Entries with "!" are used literally, so that "." and the empty entry reach WinExec.
            // The others are made absolute and do not depend on the current folder.
            if (entry.starts_with('!'))
                entry.erase(0, 1);
            else
                entry = folder / entry;
            path.push_back(':');
            path.append(entry);
            rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        }
        setenv("PATH", path.c_str(), 1);
        const uint16_t result = WinExec(c.command, SW_SHOWNORMAL);
        const std::vector<std::string> lines = log.lines();
        if (c.started.empty()) {
            // WinExec returns 2 for a file that was not found. The empty log shows as well that
            // nothing was started in spite of the error.
            EXPECT_EQ(result, 2);
            EXPECT_TRUE(lines.empty());
        } else {
            // Results above 31 mean success; smaller ones are error codes.
            EXPECT_GT(result, 31);
            // Comparing the whole list also proves that only one program ran. For "prog  one two"
            // the line is ". one two", the folder followed by the arguments.
            EXPECT_EQ(lines, std::vector<std::string>{c.started});
        }
    }
}

TEST_F(Exec, ReportsProgramsThatCannotRun) {
    ScratchFolder folder;
    folder.write("junk", "this is no program\n", true);
    setenv("PATH", ".", 1);
    // The file is found and has execute permission but is in no format that can be run, which is
    // error 11 and not 2.
    EXPECT_EQ(WinExec("junk", SW_SHOWNORMAL), 11);
    EXPECT_EQ(WinExec(nullptr, SW_SHOWNORMAL), 2);
    // Folders normally carry execute permission too, so a test of permission alone would accept
    // this one.
    std::filesystem::create_directories(folder / "dir");
    EXPECT_EQ(WinExec("dir", SW_SHOWNORMAL), 2);  // a folder is no program
}

TEST_F(Exec, LooksInTheRunningProgramsFolder) {
    // This test program lies beside the build's viewer stand-in "ostrel".
    ScratchFolder folder;
    // With PATH leading nowhere, only the folder of the running program can supply the viewer.
    setenv("PATH", "/nonexistent", 1);
    // The name is given with .exe though the file has none. The result tells only that the program
    // started, not how it ended.
    EXPECT_GT(WinExec("ostrel.exe info /nonexistent", SW_SHOWNORMAL), 31);
}

// The running program's folder comes before PATH and before the current
// folder: the viewer beside the launcher is the one started.
TEST_F(Exec, TheRunningProgramsFolderComesFirst) {
    ScratchFolder folder;
    StartLog log;
    folder.write("ostrel", log.script("current"), true);
    folder.write("a/ostrel", log.script("path"), true);
    // Both decoys are within reach, the current folder through "." and the other through its full
    // path, so either would be started if PATH were searched first.
    setenv("PATH", (".:" + (folder / "a")).c_str(), 1);
    EXPECT_GT(WinExec("ostrel.exe info /nonexistent", SW_SHOWNORMAL), 31);
    // Success together with an empty log means that neither script ran and the viewer was started
    // instead.
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
