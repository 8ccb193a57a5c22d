// Where the viewer stand-in's outputs go: through symbolic links, straight
// into devices and FIFOs, whole or not at all into regular files, with no
// temporary file left behind by a failure or a signal.
#include <gtest/gtest.h>

#include "outputs/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string, not a failure, so a missing file shows up as
// a mismatch in the caller's comparison. On a FIFO the open waits for a writer and the read goes
// on until that writer closes its end.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The span borrows the string's storage. A temporary, as in bytesOf("new"), lives to the end of
// the full expression, which is long enough for a call but not for a span kept afterwards.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Each test starts from a folder that holds only an empty sub/. Comparing names() with an exact
// set is how the tests notice a stray temporary file, since its name need not be known.
class Outputs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two test programs running at once apart. Tests in one process share
        // the path, so whatever an earlier run left there is removed first.
        dir_ = fs::temp_directory_path() / ("ostrel_output_file_test_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Every name in the folder and in sub/, links included.
    std::set<std::string> names() const {
        std::set<std::string> all;
        // The iterator does not follow links to directories by default, so a link is listed under
        // its own name and a link to itself cannot trap the walk. Folders are listed too, which is
        // why the expected sets contain "sub".
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            all.insert(e.path().lexically_relative(dir_).string());
        return all;
    }

    fs::path dir_;
};

TEST_F(Outputs, RegularFilesNewNamesAndLinksEndInTheFileTheLinkNames) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* written;  // the path, under the folder, that holds the bytes
        std::set<std::string> after;
    };
    // Relative links resolve from the folder that holds the link: out leads to sub/hop, whose
    // "real" then means sub/real, not a "real" beside out.
    const Case cases[] = {
        {"new name", [](const fs::path&) {}, "out", {"sub", "out"}},
        {"file replaced", [](const fs::path& d) { std::ofstream(d / "out") << "old"; }, "out", {"sub", "out"}},
        {"link to a file", [](const fs::path& d) {
             std::ofstream(d / "sub/real") << "old";
             fs::create_symlink("sub/real", d / "out");
         }, "sub/real", {"sub", "sub/real", "out"}},
        {"link to no file yet", [](const fs::path& d) { fs::create_symlink("sub/real", d / "out"); },
         "sub/real", {"sub", "sub/real", "out"}},
        {"chain of links, relative to each link's folder", [](const fs::path& d) {
             std::ofstream(d / "sub/real") << "old";
             fs::create_symlink("real", d / "sub/hop");
             fs::create_symlink("sub/hop", d / "out");
         }, "sub/real", {"sub", "sub/real", "sub/hop", "out"}},
        {"absolute link", [](const fs::path& d) { fs::create_symlink(d / "sub/real", d / "out"); },
         "sub/real", {"sub", "sub/real", "out"}},
    };
    const std::string bytes = "new contents";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so the loop rebuilds the folder itself. Otherwise
        // the "out" of one case would still be there when the next tries to create its link.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        c.make(dir_);
        // Taken before the write, because a writer that renamed its temporary file over the link
        // would leave a regular file with the right bytes, and only this comparison would show it.
        bool wasLink = fs::is_symlink(dir_ / "out");
        EXPECT_EQ(ostrel::writeFileWhole((dir_ / "out").string(), bytesOf(bytes)), "");
        EXPECT_EQ(slurp(dir_ / c.written), bytes);
        EXPECT_EQ(fs::is_symlink(dir_ / "out"), wasLink);
        EXPECT_EQ(names(), c.after);
    }
}

TEST_F(Outputs, AReplacedFileKeepsItsPermissions) {
    fs::path target = dir_ / "out";
    std::ofstream(target) << "old";
    // chmod is not subject to the umask, so the mode is exactly 0604. It differs from the usual
    // 0600 and 0644, so a replacement that merely took a default mode would fail.
    chmod(target.c_str(), 0604);
    EXPECT_EQ(ostrel::writeFileWhole(target.string(), bytesOf("new")), "");
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type bits: a regular file's 0100604 becomes 0604.
    EXPECT_EQ(info.st_mode & 07777, 0604u);
}

TEST_F(Outputs, NamesOfTheLongestLengthCanBeWritten) {
    // 255 bytes is the usual limit for one name on Linux, so a temporary name made by adding a
    // suffix to the target's name would be too long to create.
    fs::path target = dir_ / std::string(255, 'n');
    EXPECT_EQ(ostrel::writeFileWhole(target.string(), bytesOf("x")), "");
    EXPECT_EQ(slurp(target), "x");
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(Outputs, AFifoIsWrittenIntoAndStaysAFifo) {
    fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // The reader has to run in its own thread, since opening a FIFO for writing normally waits
    // until someone opens it for reading.
    std::thread reader([&] { received = slurp(fifo); });
    std::string bytes(1 << 20, 'f');  // more than a pipe holds at once
    EXPECT_EQ(ostrel::writeFileWhole(fifo.string(), bytesOf(bytes)), "");
    // The join returns only once the reader has seen end of file, so the writer must have closed
    // the FIFO. It also makes `received` safe to read from this thread.
    reader.join();
    EXPECT_EQ(received, bytes);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(names(), (std::set<std::string>{"sub", "pipe"}));
}

TEST_F(Outputs, ADeviceIsWrittenDirectlyAndItsErrorsReported) {
    EXPECT_EQ(ostrel::writeFileWhole("/dev/null", bytesOf("nothing")), "");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Through a link too.
    fs::create_symlink("/dev/full", dir_ / "full");
    // On Linux every write to /dev/full fails with ENOSPC. The expected text is the bare system
    // message, without the path.
    EXPECT_EQ(ostrel::writeFileWhole((dir_ / "full").string(), bytesOf("x")), std::strerror(ENOSPC));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "full"));
}

TEST_F(Outputs, FailuresLeaveTheTargetAsItWas) {
    fs::path target = dir_ / "out";
    std::ofstream(target) << "old";
    std::set<std::string> before = names();
    ostrel::OutputTarget t;
    ASSERT_EQ(ostrel::resolveOutput(target.string(), t), "");
    // The callback fails after handing over four bytes, so a writer working directly in the target
    // would have damaged "old". Its own message must come back unchanged.
    EXPECT_EQ(ostrel::writeOutputFile(t, [](ostrel::OutputSink& sink) {
                  sink.write(bytesOf("half"));
                  return std::string("encoding failed");
              }),
              "encoding failed");
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(names(), before);

    struct Case {
        fs::path path;
        std::string problem;
    };
    // A link to itself never reaches a file, so following it must end in ELOOP.
    fs::create_symlink("loop", dir_ / "loop");
    const Case refused[] = {
        {dir_ / "sub", "is a directory"},
        {dir_ / "missing/out", std::strerror(ENOENT)},
        {dir_ / "out/inside", std::strerror(ENOTDIR)},
        {dir_ / "loop", std::strerror(ELOOP)},
    };
    for (const Case& c : refused) {
        ostrel::OutputTarget r;
        EXPECT_EQ(ostrel::resolveOutput(c.path.string(), r), c.problem) << c.path;
    }
    EXPECT_EQ(slurp(target), "old");
}

TEST_F(Outputs, PathsAreComparedByWhatTheyName) {
    std::ofstream(dir_ / "file") << "x";
    // A hard link is a second name for the same inode. No tidying of the path text can reveal
    // that, so the comparison has to look at the file itself.
    fs::create_hard_link(dir_ / "file", dir_ / "hard");
    fs::create_symlink("file", dir_ / "soft");
    fs::create_symlink("sub/new", dir_ / "to-new");
    struct Case {
        std::string a, b;
        bool same;
    };
    const std::string d = dir_.string();
    const Case cases[] = {
        {d + "/file", d + "/./file", true},
        {d + "/file", d + "/sub/../file", true},
        {d + "/file", d + "/hard", true},
        {d + "/file", d + "/soft", true},
        {d + "/new", d + "/./new", true},           // neither exists yet
        {d + "/sub/new", d + "/to-new", true},      // a link to a name not yet taken
        {d + "/new", d + "/sub/new", false},
        {d + "/new", d + "/other", false},
        {d + "/file", d + "/new", false},
    };
    for (const Case& c : cases) {
        ostrel::OutputTarget a, b;
        ASSERT_EQ(ostrel::resolveOutput(c.a, a), "") << c.a;
        ASSERT_EQ(ostrel::resolveOutput(c.b, b), "") << c.b;
        EXPECT_EQ(ostrel::sameFile(a, b), c.same) << c.a << " and " << c.b;
    }
    struct stat info;
    ASSERT_EQ(stat((dir_ / "file").c_str(), &info), 0);
    for (const char* name : {"file", "hard", "soft"}) {
        ostrel::OutputTarget t;
        ASSERT_EQ(ostrel::resolveOutput((dir_ / name).string(), t), "");
        // For "soft" the device and inode must be those of the file it leads to, not of the link.
        EXPECT_TRUE(ostrel::namesFile(t, info.st_dev, info.st_ino)) << name;
    }
}

// A signal that ends the program while the temporary file exists takes the
// temporary file with it; the target keeps its old contents.
TEST_F(Outputs, SignalsDuringAWriteRemoveTheTemporaryFile) {
    fs::path target = dir_ / "out";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::ofstream(target) << "old";
        // The signal has to end a whole process, so the write runs in a child. The child leaves
        // through _exit on each path, or it would carry on as a second copy of the test runner.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ostrel::OutputTarget t;
            if (!ostrel::resolveOutput(target.string(), t).empty()) _exit(10);
            ostrel::writeOutputFile(t, [sig](ostrel::OutputSink& sink) {
                std::string part(300000, 'p');  // more than the sink buffers
                sink.write(bytesOf(part));
                // raise returns only after a handler has run, so if the program survives, the
                // second write and exit status 11 follow.
                raise(sig);
                sink.write(bytesOf(part));
                return std::string();
            });
            _exit(11);  // the signal should have ended the program
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must die by the signal itself. Cleaning up and then exiting with a code would
        // fail here, and the message would show that code, 10 for a failed resolve or 11 for a
        // survived signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(slurp(target), "old");
        EXPECT_EQ(names(), (std::set<std::string>{"sub", "out"}));
    }
}

}  // namespace
