// Runs a program with arguments and collects its exit status and output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

struct ProgramRun {
    int status = -1;  // exit status; negative: killed by that signal; -1000: could not start
    std::string out, err;
};

// `scratch` is a folder for the captured streams; standard output goes to
// `stdoutPath` instead when it is given (/dev/full, say), and is not read.
inline ProgramRun runProgram(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                             const std::filesystem::path& stdoutPath = {}) {
    std::filesystem::path outPath = stdoutPath.empty() ? scratch / "run.stdout" : stdoutPath,
                          errPath = scratch / "run.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = argv;
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    ProgramRun r;
    pid_t pid = 0;
    int started = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        r.status = -1000;
        return r;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    if (stdoutPath.empty()) r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

}  // namespace testsupport
