// The osl program itself, on the real clock: it ends on its own, starts the
// viewer it finds, and shrugs off a viewer it cannot find.
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <string>
#include <vector>

#include "support/fake_programs.h"

extern char** environ;

namespace {

using testsupport::ScratchFolder;

struct Outcome {
    bool ended = false;
    int code = -1;
    double seconds = 0;
    std::string out, err;  // read to their ends: programs it started included
};

// The launcher ends on its own after its panel's few seconds; far more is
// allowed for a loaded machine and the sanitizer build.
constexpr double EndsWithinSeconds = 60;

// Runs the program in the current folder with the environment changed as
// given ("NAME=value", or "NAME" to remove it); kills it after the limit.
Outcome runProgram(const std::string& program, const std::vector<std::string>& changes, double limitSeconds) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const std::string& c : changes) {
        const std::string name = c.substr(0, c.find('='));
        std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
        if (c.find('=') != std::string::npos) env.push_back(c);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    Outcome o;
    if (spawned != 0) return o;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (done == pid) {
            o.ended = true;
            break;
        }
        if (o.seconds > limitSeconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        poll(nullptr, 0, 5);
    }
    if (o.ended && WIFEXITED(status)) o.code = WEXITSTATUS(status);
    for (auto [fd, text] : {std::pair{out[0], &o.out}, std::pair{err[0], &o.err}}) {
        char buffer[512];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(n));
        close(fd);
    }
    return o;
}

// The launcher, copied beside a fake viewer (silent unless told), so that
// the viewer it starts is that one, whatever lies in the current folder.
std::string launcherBeside(const ScratchFolder& folder, const std::string& viewer = "#!/bin/sh\n") {
    std::filesystem::create_directories(folder / "bin");
    folder.write("bin/ostrel", viewer, true);
    const std::string copy = folder / "bin/osl";
    std::filesystem::copy_file(OSL_PROGRAM, copy);
    return copy;
}

TEST(LauncherProgram, EndsOnItsOwnHavingStartedTheViewer) {
    ScratchFolder folder;
    const std::string launcher = launcherBeside(folder, "#!/bin/sh\necho viewer started \"$@\"\n");
    const Outcome o = runProgram(launcher, {"WIN16_DISPLAY", "WIN16_SNAPSHOT"}, EndsWithinSeconds);
    EXPECT_TRUE(o.ended) << "still running after " << o.seconds << " s";
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "viewer started\n");
    EXPECT_EQ(o.err, "");
}

TEST(LauncherProgram, FindsTheViewerBesideItselfByTheExeRule) {
    // Nothing in the current folder or on the path: the build's viewer
    // stand-in "ostrel" beside osl is what "ostrel.exe" finds. Run without a
    // command it says how it is used.
    ScratchFolder folder;
    const Outcome o = runProgram(OSL_PROGRAM, {"PATH=/nonexistent"}, EndsWithinSeconds);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.err.find("usage: ostrel"), std::string::npos) << o.err;
}

// A viewer lying in the folder one stands in is not started unless PATH
// names that folder.
TEST(LauncherProgram, AViewerInTheCurrentFolderIsStartedOnlyWherePathNamesIt) {
    struct Case {
        const char* path;
        bool started;
    };
    const Case cases[] = {{"/nonexistent", false}, {"/nonexistent:.", true}, {"/nonexistent:", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScratchFolder folder;
        folder.write("ostrel", "#!/bin/sh\necho planted viewer\n", true);
        std::filesystem::create_directories(folder / "bin");
        const std::string copy = folder / "bin/osl";
        std::filesystem::copy_file(OSL_PROGRAM, copy);
        const Outcome o = runProgram(copy, {std::string("PATH=") + c.path}, EndsWithinSeconds);
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.out, c.started ? "planted viewer\n" : "");
        EXPECT_EQ(o.err, c.started ? "" : "osl: cannot start ostrel.exe (error 2)\n");
    }
}

TEST(LauncherProgram, AMissingViewerChangesNothingAndIsLogged) {
    ScratchFolder folder;
    const std::string copy = folder / "bin/osl";
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::copy_file(OSL_PROGRAM, copy);
    const Outcome o = runProgram(copy, {"PATH=/nonexistent"}, EndsWithinSeconds);
    EXPECT_TRUE(o.ended);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "osl: cannot start ostrel.exe (error 2)\n");
}

TEST(LauncherProgram, ASnapshotThatCannotBeWrittenIsLoggedAndChangesNothingElse) {
    ScratchFolder folder;
    folder.write("ostrel", "#!/bin/sh\n", true);
    const Outcome o = runProgram(OSL_PROGRAM, {"WIN16_SNAPSHOT=" + (folder / "no/such/folder/shot.png")}, EndsWithinSeconds);
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.err.find("win16: cannot write the snapshot"), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "no"));
}

TEST(LauncherProgram, DisplayAndSnapshotComeFromTheEnvironment) {
    struct Case {
        const char* display;
        uint32_t width, height;
        bool warned;
    };
    const Case cases[] = {
        {"800x600x24", 800, 600, false}, {"320x240x4", 320, 240, false}, {"1024x768x16", 1024, 768, false},
        {"800x600", 640, 480, true},     {"99999x2x8", 640, 480, true},  {"640x480x7", 640, 480, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        ScratchFolder folder;
        folder.write("ostrel", "#!/bin/sh\n", true);
        const std::string file = folder / "shot.png";
        const Outcome o = runProgram(OSL_PROGRAM, {std::string("WIN16_DISPLAY=") + c.display, "WIN16_SNAPSHOT=" + file},
                                     EndsWithinSeconds);
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.err.find("WIN16_DISPLAY") != std::string::npos, c.warned) << o.err;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        // The panel's white face lies just right of and below the main
        // window's corner at a quarter of the screen.
        const size_t at = 3 * ((c.height / 4 + 40) * static_cast<size_t>(c.width) + c.width / 4 + 60);
        EXPECT_EQ(rgb[at] + rgb[at + 1] + rgb[at + 2], 3 * 255);
        EXPECT_EQ(rgb[0], 0);         // the desktop's teal
        EXPECT_NEAR(rgb[1], 128, 4);  // 5-6-5 gives 130
    }
}

bool isPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    return std::string(head, sizeof head) == "\x89PNG\r\n\x1A\n";
}

// The snapshot goes out through the safe writer: through links, straight
// into devices and FIFOs, never through a planted name, and every failure is
// one line on standard error; the launcher ends with 0 all the same.
TEST(LauncherProgram, TheSnapshotIsWrittenSafelyAndItsFailuresSaid) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const ScratchFolder&)> make;
        const char* problem;  // the end of the one line on stderr; empty: none
        std::function<void(const ScratchFolder&)> check;
    };
    const Case cases[] = {
        {"a new file", [](const ScratchFolder&) {}, "",
         [](const ScratchFolder& f) { EXPECT_TRUE(isPng(f / "snap.png")); }},
        {"a link to a file, written through",
         [](const ScratchFolder& f) {
             f.write("real.png", "old", false);
             fs::create_symlink("real.png", f / "snap.png");
         },
         "",
         [](const ScratchFolder& f) {
             EXPECT_TRUE(fs::is_symlink(f / "snap.png"));
             EXPECT_TRUE(isPng(f / "real.png"));
         }},
        {"a link planted where a fixed temporary name would be",
         [](const ScratchFolder& f) {
             f.write("victim.txt", "precious", false);
             fs::create_symlink("victim.txt", f / "snap.png.part");
         },
         "",
         [](const ScratchFolder& f) {
             std::ifstream in(f / "victim.txt");
             EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
             EXPECT_TRUE(isPng(f / "snap.png"));
         }},
        {"a device, written into and kept",
         [](const ScratchFolder& f) { fs::create_symlink("/dev/full", f / "snap.png"); }, ": No space left on device",
         [](const ScratchFolder& f) {
             EXPECT_TRUE(fs::is_symlink(f / "snap.png"));
             EXPECT_TRUE(fs::is_character_file("/dev/full"));
         }},
        {"a missing folder", [](const ScratchFolder& f) { fs::create_directories(f / "gone"), fs::remove(f / "gone"); },
         ": No such file or directory", [](const ScratchFolder& f) { EXPECT_FALSE(fs::exists(f / "gone")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string launcher = launcherBeside(folder);
        c.make(folder);
        const std::string snap = std::string(c.name) == "a missing folder" ? folder / "gone/snap.png"
                                                                           : folder / "snap.png";
        const Outcome o = runProgram(launcher, {"WIN16_SNAPSHOT=" + snap, "WIN16_DISPLAY=64x48x8"}, 10);
        EXPECT_TRUE(o.ended);
        EXPECT_EQ(o.code, 0);
        if (*c.problem == '\0')
            EXPECT_EQ(o.err, "");
        else
            EXPECT_EQ(o.err, "win16: cannot write the snapshot WIN16_SNAPSHOT=" + snap + c.problem + "\n");
        c.check(folder);
    }
}

// Copies of the launcher that share a snapshot name each write it whole.
TEST(LauncherProgram, LaunchersSharingASnapshotNameAllWriteIt) {
    ScratchFolder folder;
    const std::string launcher = launcherBeside(folder), snap = folder / "shared.png";
    std::vector<Outcome> outcomes(24);
    std::vector<std::thread> runs;
    for (Outcome& o : outcomes)
        runs.emplace_back([&] { o = runProgram(launcher, {"WIN16_SNAPSHOT=" + snap, "WIN16_DISPLAY=320x240x8"}, 60); });
    for (std::thread& t : runs) t.join();
    for (const Outcome& o : outcomes) {
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.err, "");
    }
    EXPECT_TRUE(isPng(snap));
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path())) ++names;
    EXPECT_EQ(names, 2u);  // bin and the snapshot: no temporary file left
}

// Settings from the environment that are malformed are refused in one line
// that names the setting, shows its value quoted and escaped, and says what
// it takes; values echoed in other messages are escaped alike.
TEST(LauncherProgram, MalformedSettingsAreRefusedInOneLineAndValuesAreEscaped) {
    const std::string displayTakes =
        " is refused: it takes WIDTHxHEIGHTxBITS (1 to 8192 pixels each way; bits 4, 8, 16 or 24); using 640x480x8\n";
    struct Case {
        std::string setting;
        std::string err;  // "FOLDER" stands for the scratch folder
    };
    const Case cases[] = {
        {"WIN16_DISPLAY=+640x+480x+8", "win16: WIN16_DISPLAY=\"+640x+480x+8\"" + displayTakes},
        {"WIN16_DISPLAY= 640x480x8", "win16: WIN16_DISPLAY=\" 640x480x8\"" + displayTakes},
        {"WIN16_DISPLAY=640x480x8x", "win16: WIN16_DISPLAY=\"640x480x8x\"" + displayTakes},
        {"WIN16_DISPLAY=640x480", "win16: WIN16_DISPLAY=\"640x480\"" + displayTakes},
        {"WIN16_DISPLAY=8193x480x8", "win16: WIN16_DISPLAY=\"8193x480x8\"" + displayTakes},
        {"WIN16_DISPLAY=\x1B[2J64x48x8\n", "win16: WIN16_DISPLAY=\"\\x1B[2J64x48x8\\n\"" + displayTakes},
        {"WIN16_DISPLAY=64x48x24", ""},
        {"WIN16_CLOCK=running",
         "win16: WIN16_CLOCK=\"running\" is refused: it takes \"stopped\" (time stands still); the clock runs\n"},
        {"WIN16_SCREEN=yes\x07",
         "win16: WIN16_SCREEN=\"yes\\x07\" is refused: it takes 1 (show the displays on the "
         "desktop) or 0; the displays are not shown\n"},
        {"WIN16_SCREEN=0", ""},
        {"WIN16_SNAPSHOT=FOLDER/gone/\x1B]0;x\x07.png",
         "win16: cannot write the snapshot WIN16_SNAPSHOT=\"FOLDER/gone/\\x1B]0;x\\x07.png\": No such file or "
         "directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ScratchFolder folder;
        const std::string launcher = launcherBeside(folder);
        auto withFolder = [&](std::string text) {
            if (auto at = text.find("FOLDER"); at != std::string::npos) text.replace(at, 6, folder.path());
            return text;
        };
        const Outcome o = runProgram(launcher, {"WIN16_DISPLAY=64x48x8", "WIN16_SNAPSHOT", withFolder(c.setting)}, 10);
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.err, withFolder(c.err));
    }
}

}  // namespace
