// WinExec: finds a program as the platform does and starts it without
// waiting. The program runs as a process of its own, detached (started by a
// short-lived child, so it never lingers as a zombie of ours); a pipe closed
// on exec tells whether it could be started.
#include <win16/kernel.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t kNotFound = 2;
constexpr uint16_t kOutOfMemory = 8;
constexpr uint16_t kNotAProgram = 11;
constexpr uint16_t kCannotRun = 14;

std::vector<std::string> words(const char* line) {
    std::vector<std::string> out;
    std::string word;
    for (const char* p = line; *p != '\0'; ++p) {
        if (*p == ' ' || *p == '\t') {
            if (!word.empty()) out.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(*p);
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

bool isProgram(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string programFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool endsWithExe(const std::string& name) {
    if (name.size() <= 4) return false;
    const std::string tail = name.substr(name.size() - 4);
    return tail[0] == '.' && (tail[1] | 0x20) == 'e' && (tail[2] | 0x20) == 'x' && (tail[3] | 0x20) == 'e';
}

std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The program's path, or empty when it is nowhere to be found.
std::string findProgram(const std::string& name) {
    std::vector<std::string> names{name};
    if (endsWithExe(name)) names.push_back(name.substr(0, name.size() - 4));
    if (name.find('/') != std::string::npos) {
        for (const std::string& n : names)
            if (isProgram(n)) return n;
        return {};
    }
    // The program's own folder, then PATH; the current folder only where
    // PATH names it (an empty entry or "."), as a shell does, so that a
    // program lying in the folder one stands in is never started unasked.
    std::vector<std::string> folders;
    if (std::string own = programFolder(); !own.empty()) folders.push_back(own);
    if (const char* path = std::getenv("PATH")) {
        std::string entry;
        for (const char* p = path;; ++p) {
            if (*p == ':' || *p == '\0') {
                folders.push_back(entry.empty() ? std::string(".") : entry);
                entry.clear();
                if (*p == '\0') break;
            } else {
                entry.push_back(*p);
            }
        }
    }
    for (const std::string& folder : folders)
        for (const std::string& n : names)
            if (std::string candidate = joined(folder, n); isProgram(candidate)) return candidate;
    return {};
}

uint16_t errorOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR: return kNotFound;
        case ENOMEM:
        case E2BIG: return kOutOfMemory;
        case ENOEXEC:
        case ELIBBAD: return kNotAProgram;
        default: return kCannotRun;
    }
}

// Starts path with args detached; 0 when started, else the exec's errno.
int startDetached(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    const pid_t child = fork();
    if (child < 0) {
        const int e = errno;
        close(report[0]);
        close(report[1]);
        return e;
    }
    if (child == 0) {
        close(report[0]);
        const pid_t program = fork();
        if (program == 0) {
            execv(path.c_str(), argv.data());
            const int e = errno;
            ssize_t ignored = write(report[1], &e, sizeof e);
            (void)ignored;
            _exit(127);
        }
        if (program < 0) {
            const int e = errno;
            ssize_t ignored = write(report[1], &e, sizeof e);
            (void)ignored;
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    close(report[0]);
    return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

}  // namespace

extern "C" {

uint16_t WinExec(const char* commandLine, uint16_t show) {
    (void)show;  // a program of the host has no show state to take
    if (commandLine == nullptr) return kNotFound;
    std::vector<std::string> args = words(commandLine);
    if (args.empty()) return kNotFound;
    const std::string path = findProgram(args[0]);
    if (path.empty()) return kNotFound;
    args[0] = path;
    const int error = startDetached(path, args);
    if (error != 0) return errorOf(error);
    return 33;
}

}  // extern "C"
