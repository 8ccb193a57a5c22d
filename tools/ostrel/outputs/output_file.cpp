/*
 * Resolves an output name to the file it stands for, then lets a producer write to it through a
 * buffered sink. resolveOutput comes first and fills the OutputTarget that the writing and
 * comparing functions read. Existing devices and FIFOs are written in place; other targets get a
 * temporary file that is renamed over them at the end. The temporary file's name is shared with a
 * signal handler, so that an interrupted run can remove it.
 */
#include "outputs/output_file.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {
namespace {

constexpr std::size_t SinkBufferBytes = 256 * 1024;
// Bounds the walk in followLinks, so that links pointing at each other end in an error.
constexpr int MaxLinkHops = 40;
constexpr const char* TempPattern = ".ostrel-XXXXXX";

// The temporary file that exists now, for the signal handler; its name is
// set and cleared only while the cleanup signals are blocked.
char tempName[8192];
// volatile sig_atomic_t, because the handler may read it between any two steps of the main
// program.
volatile std::sig_atomic_t tempPresent = 0;

const int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Keeps to unlink, signal and raise, which may be called inside a signal handler.
extern "C" void removeTempAndEnd(int sig) {
    if (tempPresent) unlink(tempName);
    // The default action ends the program once the handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

void installCleanupOnce() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = removeTempAndEnd;
    sigemptyset(&action.sa_mask);
    // Blocks the other cleanup signals while the handler runs, so that a second one can't
    // interrupt it.
    for (int sig : CleanupSignals) sigaddset(&action.sa_mask, sig);
    for (int sig : CleanupSignals) {
        struct sigaction old {};
        // A signal the caller ignores (nohup) stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
    }
}

// Blocks the cleanup signals while the temporary file's name is changed.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : CleanupSignals) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    // Restores the saved mask instead of unblocking, so a signal that was already blocked before
    // stays blocked.
    ~CleanupSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

std::string systemError() { return std::strerror(errno); }

// "a.gif" gives "." and "a.gif", "out/a.gif" gives "out" and "a.gif", and "out/" gives an empty
// leaf.
void splitPath(const std::string& path, std::string& folder, std::string& leaf) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');
        leaf = path;
    } else {
        folder.assign(path, 0, slash == 0 ? 1 : slash);  // "/x" lies in "/"
        leaf.assign(path, slash + 1);
    }
}

std::string folderOf(const std::string& path) {
    std::string folder, leaf;
    splitPath(path, folder, leaf);
    return folder;
}

// Follows the symbolic links at the end of `path` to the name a regular
// file is to be written under, which need not exist yet.
std::string followLinks(const std::string& given, OutputTarget& target) {
    std::string path = given;
    for (int hops = 0;; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            // ENOENT can mean that just the last name is new, or that its folder is missing too;
            // the stat of the folder below tells them apart.
            if (errno != ENOENT) return systemError();
            std::string folder, leaf;
            splitPath(path, folder, leaf);
            // Such an ending names a folder, so no file can be made under it.
            if (leaf.empty() || leaf == "." || leaf == "..") return std::strerror(ENOENT);
            struct stat place;
            if (stat(folder.c_str(), &place) != 0) return systemError();
            if (!S_ISDIR(place.st_mode)) return std::strerror(ENOTDIR);
            target.path = path;
            target.exists = false;
            // A new file has no inode yet, so its folder's identity and the leaf stand for it;
            // sameFile and namesFile depend on this.
            target.device = place.st_dev;
            target.inode = place.st_ino;
            target.leaf = leaf;
            return {};
        }
        if (!S_ISLNK(info.st_mode)) {
            target.path = path;
            return {};
        }
        // 40 links are followed; finding a 41st gives ELOOP.
        if (hops == MaxLinkHops) return std::strerror(ELOOP);
        // Some file systems report a size of 0 for a link, so there is room for at least 255
        // bytes.
        std::vector<char> link(static_cast<std::size_t>(std::max<off_t>(info.st_size, 255)) + 2);
        ssize_t n = readlink(path.c_str(), link.data(), link.size() - 1);
        if (n < 0) return systemError();
        // readlink adds no terminating zero, so the length has to come from n.
        std::string to(link.data(), static_cast<std::size_t>(n));
        if (to.starts_with('/')) {
            path = std::move(to);
        } else {
            // A relative link counts from the folder it lies in: "out/last.gif" pointing to
            // "new.gif" leads to "out/new.gif".
            std::string next = folderOf(path);
            next.push_back('/');
            next.append(to);
            path = std::move(next);
        }
    }
}

bool writeAllTo(int fd, const std::uint8_t* data, std::size_t size, std::string& error) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = systemError();
            return false;
        }
        // A write may take only part of the data, so the rest is tried again.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string produceInto(int fd, const OutputProducer& produce) {
    OutputSink sink(fd);
    std::string problem = produce(sink);
    // The last buffered bytes go out here. A write error outranks the producer's own message,
    // since the producer may not have noticed it.
    if (!sink.flush() || !sink.error().empty()) return sink.error();
    return problem;
}

std::string writeDirectly(const OutputTarget& target, const OutputProducer& produce) {
    // No O_CREAT or O_TRUNC, as the target already exists and is not a regular file. O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    int fd = open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return systemError();
    std::string error = produceInto(fd, produce);
    if (close(fd) != 0 && error.empty()) error = systemError();
    return error;
}

std::string writeReplacing(const OutputTarget& target, const OutputProducer& produce) {
    // The temporary file lies in the target's own folder, because rename can't cross file systems.
    std::string name = folderOf(target.path);
    name.push_back('/');
    name.append(TempPattern);
    // The name and its terminating zero must fit in tempName, which leaves 8191 characters at
    // most.
    if (name.size() >= sizeof tempName) return std::strerror(ENAMETOOLONG);
    installCleanupOnce();
    int fd = -1;
    {
        // Name, file and flag change as one step for the handler. If mkstemp fails, the flag stays
        // 0 and nothing is removed.
        CleanupSignalsHeld held;
        std::memcpy(tempName, name.c_str(), name.size() + 1);
        fd = mkstemp(tempName);
        if (fd < 0) return systemError();
        tempPresent = 1;
    }
    mode_t mode = target.mode;
    if (!target.exists) {
        // mkstemp makes the file private; a new file gets the usual permissions.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::string error;
    // Set before any data is written; an existing file hands its own mode on to its replacement.
    if (fchmod(fd, mode) != 0) error = systemError();
    if (error.empty()) error = produceInto(fd, produce);
    if (close(fd) != 0 && error.empty()) error = systemError();
    // Held until the function returns, so no signal can arrive between the rename or unlink and
    // the clearing of the flag.
    CleanupSignalsHeld held;
    if (error.empty() && std::rename(tempName, target.path.c_str()) != 0) error = systemError();
    if (!error.empty()) unlink(tempName);
    tempPresent = 0;
    return error;
}

}  // namespace

std::string resolveOutput(const std::string& givenPath, OutputTarget& target) {
    const std::string given = givenPath;  // may be target.given itself
    target = OutputTarget{};
    target.given = given;
    if (given.empty()) return std::strerror(ENOENT);
    struct stat info;
    // stat follows links, so the checks below see the final file, not a link to it.
    if (stat(given.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return "is a directory";
        if (S_ISSOCK(info.st_mode)) return "is a socket";
        target.exists = true;
        target.regular = S_ISREG(info.st_mode);
        target.mode = info.st_mode & 07777;
        target.device = info.st_dev;
        target.inode = info.st_ino;
        // A device or a FIFO is opened by the name given (which may be a
        // link such as /dev/stdout that only the system can follow).
        if (!target.regular) {
            target.path = given;
            return {};
        }
        return followLinks(given, target);
    }
    if (errno != ENOENT) return systemError();
    return followLinks(given, target);  // a new name, or a link to one
}

// Two existing files match by device and inode. Two new ones share these whenever they lie in the
// same folder, so their leaves have to match as well.
bool sameFile(const OutputTarget& a, const OutputTarget& b) {
    if (a.exists != b.exists || a.device != b.device || a.inode != b.inode) return false;
    return a.exists || a.leaf == b.leaf;
}

// The exists test is needed because a new target holds its folder's inode, which would otherwise
// match that folder.
bool namesFile(const OutputTarget& target, dev_t device, ino_t inode) {
    return target.exists && target.device == device && target.inode == inode;
}

OutputSink::OutputSink(int fd) : fd_(fd) { buffer_.reserve(SinkBufferBytes); }

// Doesn't flush: bytes still buffered are lost unless flush was called, as produceInto does.
OutputSink::~OutputSink() = default;

// After the first error all further data is dropped, so a producer may go on writing and the error
// is found at the end.
void OutputSink::write(const std::uint8_t* data, std::size_t size) {
    if (!error_.empty() || size == 0) return;
    // With 200 KiB buffered, 100 KiB more flushes first and is then buffered; a block of 300 KiB
    // skips the buffer, after the flush that keeps the bytes in order.
    if (buffer_.size() + size > SinkBufferBytes) {
        if (!flush()) return;
        if (size >= SinkBufferBytes) {
            writeAllTo(fd_, data, size, error_);
            return;
        }
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

bool OutputSink::flush() {
    if (!error_.empty()) return false;
    bool ok = writeAllTo(fd_, buffer_.data(), buffer_.size(), error_);
    // Cleared after a failure too; error_ then stops any later write.
    buffer_.clear();
    return ok;
}

std::string writeOutputFile(const OutputTarget& target, const OutputProducer& produce) {
    if (target.exists && !target.regular) return writeDirectly(target, produce);
    return writeReplacing(target, produce);
}

std::string writeOutputFile(const OutputTarget& target, std::span<const std::uint8_t> bytes) {
    // The lambda holds only a view of the bytes, which is enough because the producer runs before
    // this call returns.
    return writeOutputFile(target, [bytes](OutputSink& sink) {
        sink.write(bytes);
        return std::string();
    });
}

std::string writeFileWhole(const std::string& path, std::span<const std::uint8_t> bytes) {
    OutputTarget target;
    if (std::string problem = resolveOutput(path, target); !problem.empty()) return problem;
    return writeOutputFile(target, bytes);
}

}  // namespace ostrel
