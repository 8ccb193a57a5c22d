// A scratch file that goes away with the test, opened read-write.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport {

// Writes the given bytes to a uniquely named file and rewinds it, so that the first read through
// handle() starts at byte 0. The object owns descriptor and name, so a handle must not be used
// after its destruction. Reads through the handle move the offset that position() reports, which
// shows how far a reader got.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& contents = {}) {
        char name[] = "/tmp/ostrel-test-XXXXXX";
        fd_ = mkstemp(name);
        path_ = name;
        if (!contents.empty() && ::write(fd_, contents.data(), contents.size()) < 0) fd_ = -1;
        if (fd_ >= 0) ::lseek(fd_, 0, SEEK_SET);
    }
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    uint16_t handle() const { return static_cast<uint16_t>(fd_); }
    const std::string& path() const { return path_; }
    long position() const { return ::lseek(fd_, 0, SEEK_CUR); }
    long size() const {
        // Finding the end moves that same offset, so it is saved and put back.
        long here = ::lseek(fd_, 0, SEEK_CUR);
        long end = ::lseek(fd_, 0, SEEK_END);
        ::lseek(fd_, here, SEEK_SET);
        return end;
    }

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace testsupport
