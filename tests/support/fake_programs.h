// A scratch folder that is the current folder while the test runs, and fake
// programs in it that report each start through a pipe. The test reads the
// pipe to its end once it has let go of its own writing end, so it learns
// of every start, detached ones included, without waiting on a clock.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

class ScratchFolder {
public:
    ScratchFolder() {
        char name[] = "/tmp/ostrel-folder-XXXXXX";
        path_ = mkdtemp(name);
        char here[PATH_MAX];
        previous_ = getcwd(here, sizeof here) != nullptr ? here : "/";
        if (chdir(path_.c_str()) != 0) path_.clear();
    }
    ~ScratchFolder() {
        if (chdir(previous_.c_str()) != 0) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::string& text, bool executable) const {
        const std::string file = *this / name;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
        chmod(file.c_str(), executable ? 0755 : 0644);
    }

private:
    std::string path_, previous_;
};

// Programs written as shell scripts that say "NAME ARGS" on the pipe.
class StartLog {
public:
    StartLog() {
        int ends[2] = {-1, -1};
        if (pipe(ends) == 0) {
            read_ = ends[0];
            write_ = ends[1];
            fcntl(read_, F_SETFD, FD_CLOEXEC);
        }
    }
    ~StartLog() {
        if (read_ >= 0) close(read_);
        if (write_ >= 0) close(write_);
    }
    StartLog(const StartLog&) = delete;
    StartLog& operator=(const StartLog&) = delete;

    std::string script(const std::string& name) const {
        return "#!/bin/sh\necho " + name + " \"$@\" >&" + std::to_string(write_) + "\n";
    }
    // Every line said, once no program can say more.
    std::vector<std::string> lines() {
        if (write_ >= 0) {
            close(write_);
            write_ = -1;
        }
        std::string all;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(read_, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<size_t>(n));
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(all.substr(start, end - start));
        return out;
    }

private:
    int read_ = -1, write_ = -1;
};

}  // namespace testsupport
