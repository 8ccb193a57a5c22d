// The one writer of output files (snapshots and every output of ostrel):
// through symbolic links, straight into devices and FIFOs, whole or not at
// all into regular files, with no temporary file left behind by a failure
// or a signal, and never over a file the caller could not write.
#include <gtest/gtest.h>

#include <win16/output_file.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

// On a FIFO this blocks until a writer opens it and returns once the writing end is closed, which
// the FIFO test relies on.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The span does not own its bytes. With a literal, as in bytesOf("new"), the temporary string
// lives until the end of the full expression, long enough for a call that uses the span at once,
// but not for a span kept in a variable.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class Outputs : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("output_file_test_" + std::to_string(getpid()));
        // Clears anything left under the same process id, since the tests compare the complete
        // list of names. The sub folder made next is why the expected sets contain "sub".
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Every name in the folder and in sub/, links included.
    std::set<std::string> names() const {
        // Whole sets are compared, so a leftover temporary file fails a test whatever it is
        // called. A link to a folder would be listed but not entered.
        std::set<std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            all.insert(e.path().lexically_relative(dir_).string());
        return all;
    }

    fs::path dir_;
};

TEST_F(Outputs, RegularFilesNewNamesAndLinksEndInTheFileTheLinkNames) {
    // Each case prepares the folder with make, then writes to "out". The bytes must arrive at the
    // path in written, and after lists every name that may exist at the end.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* written;  // the path, under the folder, that holds the bytes
        std::set<std::string> after;
    };
    const Case cases[] = {
        {"new name", [](const fs::path&) {}, "out", {"sub", "out"}},
        {"file replaced", [](const fs::path& d) { std::ofstream(d / "out") << "old"; }, "out", {"sub", "out"}},
        {"link to a file",
         [](const fs::path& d) {
             std::ofstream(d / "sub/real") << "old";
             fs::create_symlink("sub/real", d / "out");
         },
         "sub/real",
         {"sub", "sub/real", "out"}},
        {"link to no file yet",
         [](const fs::path& d) { fs::create_symlink("sub/real", d / "out"); },
         "sub/real",
         {"sub", "sub/real", "out"}},
        {"chain of links, relative to each link's folder",
         [](const fs::path& d) {
             std::ofstream(d / "sub/real") << "old";
             // This target is relative to sub/, where the link itself lies, so the chain runs out,
             // sub/hop, sub/real. Resolving it against the top folder instead would create "real"
             // there and fail the comparison of names.
             fs::create_symlink("real", d / "sub/hop");
             fs::create_symlink("sub/hop", d / "out");
         },
         "sub/real",
         {"sub", "sub/real", "sub/hop", "out"}},
        {"absolute link",
         [](const fs::path& d) { fs::create_symlink(d / "sub/real", d / "out"); },
         "sub/real",
         {"sub", "sub/real", "out"}},
    };
    const std::string bytes = "new contents";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        c.make(dir_);
        // Recorded before the write, because a writer that renamed its new file over "out" would
        // turn the link into a regular file.
        bool wasLink = fs::is_symlink(dir_ / "out");
        EXPECT_EQ(win16::writeFileWhole((dir_ / "out").string(), bytesOf(bytes)), "");
        EXPECT_EQ(slurp(dir_ / c.written), bytes);
        EXPECT_EQ(fs::is_symlink(dir_ / "out"), wasLink);
        EXPECT_EQ(names(), c.after);
    }
}

TEST_F(Outputs, AReplacedFileKeepsItsPermissions) {
    fs::path target = dir_ / "out";
    std::ofstream(target) << "old";
    // A mode that a newly created file would hardly get by default, so finding it afterwards shows
    // that it was carried over from the old file.
    chmod(target.c_str(), 0604);
    EXPECT_EQ(win16::writeFileWhole(target.string(), bytesOf("new")), "");
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0604u);
}

// Root replacing a user's file leaves it the user's.
TEST_F(Outputs, AReplacedFileKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    fs::path target = dir_ / "out";
    std::ofstream(target) << "old";
    // The owner must differ from root, or a new file made by root would pass without its owner
    // having been set.
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    EXPECT_EQ(win16::writeFileWhole(target.string(), bytesOf("new")), "");
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(slurp(target), "new");
}

TEST_F(Outputs, NamesOfTheLongestLengthCanBeWritten) {
    // 255 bytes is the usual limit for one name on Linux file systems, so a temporary name made by
    // adding to the target's name would be too long.
    fs::path target = dir_ / std::string(255, 'n');
    EXPECT_EQ(win16::writeFileWhole(target.string(), bytesOf("x")), "");
    EXPECT_EQ(slurp(target), "x");
    EXPECT_EQ(names().size(), 2u);
}

TEST_F(Outputs, AFifoIsWrittenIntoAndStaysAFifo) {
    fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // The reader needs its own thread: opening a FIFO for writing normally waits for a reader, and
    // 1,048,576 bytes do not fit in the pipe until someone drains it.
    std::thread reader([&] { received = slurp(fifo); });
    std::string bytes(1 << 20, 'f');  // more than a pipe holds at once
    EXPECT_EQ(win16::writeFileWhole(fifo.string(), bytesOf(bytes)), "");
    // Joining comes before the comparison, since the other thread fills the received string.
    reader.join();
    EXPECT_EQ(received, bytes);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(names(), (std::set<std::string>{"sub", "pipe"}));
}

TEST_F(Outputs, ADeviceIsWrittenDirectlyAndItsErrorsReported) {
    EXPECT_EQ(win16::writeFileWhole("/dev/null", bytesOf("nothing")), "");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Through a link too.
    fs::create_symlink("/dev/full", dir_ / "full");
    // /dev/full answers writes with ENOSPC, so the expected result is the system's own text for
    // that error, passed on through the link.
    EXPECT_EQ(win16::writeFileWhole((dir_ / "full").string(), bytesOf("x")), std::strerror(ENOSPC));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "full"));
}

TEST_F(Outputs, FailuresLeaveTheTargetAsItWas) {
    fs::path target = dir_ / "out";
    std::ofstream(target) << "old";
    std::set<std::string> before = names();
    win16::OutputTarget t;
    ASSERT_EQ(win16::resolveOutput(target.string(), t), "");
    // The function hands over some bytes and then reports a problem. Its text must come back as
    // the result, the four bytes must not reach the target, and the unchanged list of names shows
    // that no temporary file stays.
    EXPECT_EQ(win16::writeOutputFile(t,
                                     [](win16::OutputSink& sink) {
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
    // A link that names itself, so following it cannot end and gives ELOOP. It is made after the
    // comparison of names above, which it would otherwise upset.
    fs::create_symlink("loop", dir_ / "loop");
    // These paths are refused while being resolved, before any output is opened for them. In
    // "out/inside" a regular file stands where a folder is needed, hence ENOTDIR.
    const Case refused[] = {
        {dir_ / "sub", "is a directory"},
        {dir_ / "missing/out", std::strerror(ENOENT)},
        {dir_ / "out/inside", std::strerror(ENOTDIR)},
        {dir_ / "loop", std::strerror(ELOOP)},
    };
    for (const Case& c : refused) {
        win16::OutputTarget r;
        EXPECT_EQ(win16::resolveOutput(c.path.string(), r), c.problem) << c.path;
    }
    EXPECT_EQ(slurp(target), "old");
}

// Comparing text is not enough, since hard links have unrelated paths, and comparing inodes is not
// enough either, since some of these names have no file yet.
TEST_F(Outputs, PathsAreComparedByWhatTheyName) {
    std::ofstream(dir_ / "file") << "x";
    fs::create_hard_link(dir_ / "file", dir_ / "hard");
    fs::create_symlink("file", dir_ / "soft");
    fs::create_symlink("sub/new", dir_ / "to-new");
    struct Case {
        std::string a, b;
        bool same;
    };
    const std::string d = dir_.string();
    const Case cases[] = {
        {d + "/file", d + "/./file", true},    {d + "/file", d + "/sub/../file", true},
        {d + "/file", d + "/hard", true},      {d + "/file", d + "/soft", true},
        {d + "/new", d + "/./new", true},       // neither exists yet
        {d + "/sub/new", d + "/to-new", true},  // a link to a name not yet taken
        {d + "/new", d + "/sub/new", false},   {d + "/new", d + "/other", false},
        {d + "/file", d + "/new", false},
    };
    for (const Case& c : cases) {
        win16::OutputTarget a, b;
        ASSERT_EQ(win16::resolveOutput(c.a, a), "") << c.a;
        ASSERT_EQ(win16::resolveOutput(c.b, b), "") << c.b;
        EXPECT_EQ(win16::sameFile(a, b), c.same) << c.a << " and " << c.b;
    }
    struct stat info;
    ASSERT_EQ(stat((dir_ / "file").c_str(), &info), 0);
    // Device and inode number together identify a file, so all three names must match the one stat
    // result. The link to-new is left out because it leads to no file.
    for (const char* name : {"file", "hard", "soft"}) {
        win16::OutputTarget t;
        ASSERT_EQ(win16::resolveOutput((dir_ / name).string(), t), "");
        EXPECT_TRUE(win16::namesFile(t, info.st_dev, info.st_ino)) << name;
    }
}

// A signal that ends the program while the temporary file exists takes the
// temporary file with it; the target keeps its old contents.
TEST_F(Outputs, SignalsDuringAWriteRemoveTheTemporaryFile) {
    fs::path target = dir_ / "out";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::ofstream(target) << "old";
        // The signal has to end a process, so the write runs in a child and the test program goes
        // on to examine what is left.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            win16::OutputTarget t;
            // The codes 10 and 11 tell a failed resolve from a signal that did not end the child.
            // _exit also skips the exit handlers and buffered output copied from the parent.
            if (!win16::resolveOutput(target.string(), t).empty()) _exit(10);
            win16::writeOutputFile(t, [sig](win16::OutputSink& sink) {
                std::string part(300000, 'p');  // more than the sink buffers
                sink.write(bytesOf(part));
                // raise returns only after a handler, if there is one, has returned, so the signal
                // takes effect exactly between the two writes and not at a chance moment.
                raise(sig);
                sink.write(bytesOf(part));
                return std::string();
            });
            _exit(11);  // the signal should have ended the program
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must be ended by the signal itself. A handler that cleaned up and then called
        // exit would fail here, though it had removed the file.
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(slurp(target), "old");
        EXPECT_EQ(names(), (std::set<std::string>{"sub", "out"}));
    }
}

// Runs `write` in a child as another user (nobody, when this runs as root,
// which may write anything; else as this user) and gives back its result.
std::string asTheCaller(const std::function<std::string()>& write) {
    int ends[2];
    if (pipe(ends) != 0) return "no pipe";
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        // The order matters: supplementary groups and group ids go first, because after the user
        // id is given up the process may no longer change them.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            _exit(20);
        const std::string result = write();
        // The leading colons pick the system call, as the parameter of the same name hides it
        // here.
        if (::write(ends[1], result.data(), result.size()) != static_cast<ssize_t>(result.size())) _exit(21);
        _exit(0);
    }
    // While the parent holds a writing end of its own, read would not report the end of the data
    // and the loop below would hang.
    close(ends[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    int status = 0;
    // The pipe is emptied before waiting, so a child with a long result cannot block on a full
    // pipe while the parent waits for it.
    waitpid(child, &status, 0);
    // The number is the raw wait status, not the exit code: on Linux a child that left with 20
    // shows as 5120, which is 20 * 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + std::to_string(status);
    return result;
}

// Gives 0 for a path that cannot be examined, such as the target of a case that starts without a
// file.
ino_t inodeOf(const fs::path& p) {
    struct stat info;
    return stat(p.c_str(), &info) == 0 ? info.st_ino : 0;
}

// What the caller may do decides: an existing file it could not open for
// writing is refused and untouched; one it may write is written, replaced
// where the folder lets it and in place where it does not.
TEST_F(Outputs, TheCallersPermissionsDecide) {
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        mode_t folderMode;
        int fileMode;  // -1: no file yet
        bool onlyAsRoot;
        std::string result;
        bool replaced;  // a new file under the name, else the same file
    };
    // The modes suit both ways of running. As root, the files are root's and the child falls under
    // the last digit; otherwise the child owns them and the first digit counts. 0444 denies
    // writing either way, and 0646 allows it either way.
    const Case cases[] = {
        {"a file the caller may not write, in a folder it may write", 0777, 0444, false, std::strerror(EACCES), false},
        {"a writable file in a read-only folder", 0555, 0666, false, "", false},
        {"a writable file of another owner in a sticky folder", 01777, 0666, true, "", false},
        {"a new name in a read-only folder", 0555, -1, false, std::strerror(EACCES), false},
        {"a writable file in a writable folder", 0777, 0646, false, "", true},
    };
    const fs::path place = dir_ / "place", target = place / "out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root the caller would own both file and folder, and the sticky bit does not keep
        // an owner from replacing a file.
        if (c.onlyAsRoot && !root) {
            std::cout << "skipped without root: " << c.name << "\n";
            continue;
        }
        fs::create_directories(place);
        if (c.fileMode >= 0) {
            std::ofstream(target) << "old";
            chmod(target.c_str(), static_cast<mode_t>(c.fileMode));
        }
        // Set only after the file exists, since an ordinary user could not create it in a folder
        // of mode 0555.
        chmod(place.c_str(), c.folderMode);
        const ino_t before = inodeOf(target);
        const std::string result = asTheCaller([&] { return win16::writeFileWhole(target.string(), bytesOf("new")); });
        // Write permission returns before any check can leave the test, so that an ordinary user
        // can delete the folder's contents here and in TearDown.
        chmod(place.c_str(), 0755);
        EXPECT_EQ(result, c.result);
        if (c.fileMode >= 0) {
            EXPECT_EQ(slurp(target), c.result.empty() ? "new" : "old");
            // A new file made beside the old one has another inode number, as both exist at once;
            // writing in place keeps the number.
            EXPECT_EQ(inodeOf(target) != before, c.replaced);
            struct stat info;
            ASSERT_EQ(stat(target.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(c.fileMode));
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(place)) left.insert(e.path().filename().string());
        EXPECT_EQ(left, c.fileMode >= 0 ? std::set<std::string>{"out"} : std::set<std::string>{});
        // Each case needs a new folder, because create_directories leaves an existing one and its
        // contents as they are.
        fs::remove_all(place);
    }
}

// A file of several names stays one file: it is written in place, so every
// name shows the new bytes, and a failure leaves it as it was.
TEST_F(Outputs, AFileWithSeveralHardLinksIsWrittenInPlace) {
    const fs::path file = dir_ / "file", other = dir_ / "sub/other";
    // The old text is longer than the new one, so writing in place without cutting the file to
    // three bytes would leave a tail behind.
    std::ofstream(file) << "old contents, longer than the new";
    fs::create_hard_link(file, other);
    const ino_t before = inodeOf(file);
    win16::OutputTarget t;
    ASSERT_EQ(win16::resolveOutput(file.string(), t), "");
    // There is no old file to fall back on when writing in place, so the bytes must not touch the
    // target until the function has reported success.
    EXPECT_EQ(win16::writeOutputFile(t,
                                     [](win16::OutputSink& sink) {
                                         sink.write(bytesOf("half"));
                                         return std::string("encoding failed");
                                     }),
              "encoding failed");
    EXPECT_EQ(slurp(other), "old contents, longer than the new");
    EXPECT_EQ(win16::writeFileWhole(file.string(), bytesOf("new")), "");
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(slurp(other), "new");
    // Renaming a new file over this name would change the inode and leave sub/other with the old
    // contents.
    EXPECT_EQ(inodeOf(file), before);
    EXPECT_EQ(fs::hard_link_count(file), 2u);
    EXPECT_EQ(names(), (std::set<std::string>{"sub", "file", "sub/other"}));
}

// Programs that write the same name at once each get a temporary file of
// their own: every write succeeds and the file is one of theirs, whole.
TEST_F(Outputs, WritersOfTheSameNameAtOnceAllSucceed) {
    const fs::path target = dir_ / "shared.png";
    constexpr int Writers = 16;
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each writer uses one letter of its own, from 'a' to 'p', so bytes from two writers
            // in one file can be told apart.
            const std::string bytes(100000, static_cast<char>('a' + w));
            for (int round = 0; round < 10; ++round)
                if (!win16::writeFileWhole(target.string(), bytesOf(bytes)).empty()) _exit(1);
            _exit(0);
        }
        children.push_back(child);
    }
    // All the children are waited for before the file is read and the names are listed; a writer
    // still at work could have a temporary file there.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string written = slurp(target);
    // Stops the test on a wrong size, so that the first byte read below exists. That byte names
    // the writer, and every other byte must equal it.
    ASSERT_EQ(written.size(), 100000u);
    EXPECT_EQ(written, std::string(100000, written[0]));
    EXPECT_EQ(names(), (std::set<std::string>{"sub", "shared.png"}));
}

}  // namespace
