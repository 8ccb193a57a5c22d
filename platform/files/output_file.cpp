// Writing an output file: see win16/output_file.h for the rules.
#include <win16/output_file.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/path_parts.h"

namespace win16 {
namespace {

constexpr std::size_t SinkBufferBytes = 256 * 1024;
constexpr int TempAttempts = 100;

// The temporary file that exists now, for the signal handler; its name is
// set and cleared only while the cleanup signals are blocked, and one
// replacing write runs at a time.
char tempName[8192];
volatile std::sig_atomic_t tempPresent = 0;
std::mutex replacing;

const int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeTempAndEnd(int sig) {
    if (tempPresent) unlink(tempName);
    // The default action ends the program once the handler returns.
    signal(sig, SIG_DFL);
    raise(sig);
}

void installCleanupOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_handler = removeTempAndEnd;
        sigemptyset(&action.sa_mask);
        for (int sig : CleanupSignals) sigaddset(&action.sa_mask, sig);
        for (int sig : CleanupSignals) {
            struct sigaction old {};
            // A signal the caller ignores (nohup) stays ignored.
            if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
        }
    });
}

// Blocks the cleanup signals for a while: while the temporary file's name
// changes, and while a file is overwritten in place.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : CleanupSignals) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~CleanupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

class FileCloser {
public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() {
        if (fd_ >= 0) close(fd_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int fd_;
};

std::string systemError() { return std::strerror(errno); }

bool writeAllTo(int fd, const std::uint8_t* data, std::size_t size, std::string& error) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = systemError();
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string produceInto(OutputSink& sink, const OutputProducer& produce) {
    std::string problem = produce(sink);
    if (!sink.flush() || !sink.error().empty()) return sink.error();
    return problem;
}

std::string writeDirectly(const OutputTarget& target, const OutputProducer& produce) {
    int fd = open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return systemError();
    OutputSink sink(fd);
    std::string error = produceInto(sink, produce);
    if (close(fd) != 0 && error.empty()) error = systemError();
    return error;
}

// A name no one can guess: ".NAME." and twelve random letters and digits.
void makeTempName(const std::string& folder, const std::string& leaf, std::string& name) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[12];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        for (unsigned char& r : random) r = static_cast<unsigned char>(std::rand());
    name = folder + "/." + leaf.substr(0, 200) + ".";
    for (unsigned char r : random) name.push_back(letters[r % (sizeof letters - 1)]);
}

// Creates the temporary file beside `path`, exclusively and never through a
// link; -1 with errno set when it cannot be made. Call with the cleanup
// signals held.
int createTemp(const std::string& path) {
    std::string folder, leaf, name;
    files::splitPath(path, folder, leaf);
    for (int attempt = 0; attempt < TempAttempts; ++attempt) {
        makeTempName(folder, leaf, name);
        if (name.size() >= sizeof tempName) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            std::memcpy(tempName, name.c_str(), name.size() + 1);
            tempPresent = 1;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void removeTemp() {
    CleanupSignalsHeld held;
    if (tempPresent) unlink(tempName);
    tempPresent = 0;
}

// Overwrites the open file with `bytes`. Room is reserved first, so that a
// full disk leaves the file untouched, and a signal waits until it is done.
std::string writeInPlace(int fd, std::span<const std::uint8_t> bytes) {
    if (!bytes.empty() && fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return systemError();
    CleanupSignalsHeld held;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemError() + " (written in place: the file may be damaged)";
        }
        done += static_cast<std::size_t>(n);
    }
    if (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return systemError();
    return {};
}

std::string produceInPlace(int fd, const OutputProducer& produce) {
    std::vector<std::uint8_t> memory;
    OutputSink sink(memory);
    if (std::string problem = produceInto(sink, produce); !problem.empty()) return problem;
    return writeInPlace(fd, memory);
}

bool cannotCreateHere(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The bytes of the temporary file, read back.
bool readBack(int fd, std::vector<std::uint8_t>& bytes) {
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string writeRegular(const OutputTarget& target, const OutputProducer& produce) {
    // An existing file is written only where the caller could open it for
    // writing; opening it also keeps it for a write in place.
    int existing = -1;
    mode_t mode = 0;
    uid_t owner = static_cast<uid_t>(-1);
    gid_t group = static_cast<gid_t>(-1);
    bool inPlace = false;
    if (target.exists) {
        existing = open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
        if (existing < 0) return systemError();
    }
    FileCloser closeExisting(existing);
    if (existing >= 0) {
        struct stat info;
        if (fstat(existing, &info) != 0) return systemError();
        if (!S_ISREG(info.st_mode)) return "is no longer a regular file";
        mode = info.st_mode & 07777;
        owner = info.st_uid;
        group = info.st_gid;
        // Renaming over one name would part it from its other names.
        inPlace = info.st_nlink > 1;
    } else {
        // A new file gets the usual permissions.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (inPlace) return produceInPlace(existing, produce);

    installCleanupOnce();
    std::lock_guard<std::mutex> one(replacing);
    int fd = -1;
    {
        CleanupSignalsHeld held;
        fd = createTemp(target.path);
    }
    if (fd < 0) {
        // A writable file in a folder that takes no new names.
        if (existing >= 0 && cannotCreateHere(errno)) return produceInPlace(existing, produce);
        return systemError();
    }
    FileCloser closeTemp(fd);
    std::string error;
    // The replacement keeps the file's owner and group where the caller may
    // give them (root may; others only a group of their own), then its mode.
    if (existing >= 0) (void)!fchown(fd, owner, group);
    if (fchmod(fd, mode) != 0) error = systemError();
    if (error.empty()) {
        OutputSink sink(fd);
        error = produceInto(sink, produce);
    }
    if (!error.empty()) {
        removeTemp();
        return error;
    }
    CleanupSignalsHeld held;
    if (std::rename(tempName, target.path.c_str()) == 0) {
        tempPresent = 0;
        return {};
    }
    const int renameError = errno;
    // A sticky folder lets only the owner replace a file the caller may write.
    std::vector<std::uint8_t> bytes;
    if (existing >= 0 && cannotCreateHere(renameError) && readBack(fd, bytes)) {
        unlink(tempName);
        tempPresent = 0;
        return writeInPlace(existing, bytes);
    }
    unlink(tempName);
    tempPresent = 0;
    return std::strerror(renameError);
}

}  // namespace

OutputSink::OutputSink(int fd) : fd_(fd) { buffer_.reserve(SinkBufferBytes); }

OutputSink::OutputSink(std::vector<std::uint8_t>& memory) : memory_(&memory) {}

OutputSink::~OutputSink() = default;

void OutputSink::write(const std::uint8_t* data, std::size_t size) {
    if (!error_.empty() || size == 0) return;
    if (memory_) {
        memory_->insert(memory_->end(), data, data + size);
        return;
    }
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
    if (memory_) return true;
    bool ok = writeAllTo(fd_, buffer_.data(), buffer_.size(), error_);
    buffer_.clear();
    return ok;
}

std::string writeOutputFile(const OutputTarget& target, const OutputProducer& produce) {
    if (target.exists && !target.regular) return writeDirectly(target, produce);
    return writeRegular(target, produce);
}

std::string writeOutputFile(const OutputTarget& target, std::span<const std::uint8_t> bytes) {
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

}  // namespace win16
