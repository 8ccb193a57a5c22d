// What an output path names, looked up once before anything is written.
#include <win16/output_file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "files/path_parts.h"

namespace win16 {
namespace {

constexpr int MaxLinkHops = 40;

std::string systemError() { return std::strerror(errno); }

// Follows the symbolic links at the end of `path` to the name a regular
// file is to be written under, which need not exist yet.
std::string followLinks(const std::string& given, OutputTarget& target) {
    std::string path = given;
    for (int hops = 0;; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) return systemError();
            std::string folder, leaf;
            files::splitPath(path, folder, leaf);
            if (leaf.empty() || leaf == "." || leaf == "..") return std::strerror(ENOENT);
            struct stat place;
            if (stat(folder.c_str(), &place) != 0) return systemError();
            if (!S_ISDIR(place.st_mode)) return std::strerror(ENOTDIR);
            target.path = path;
            target.exists = false;
            target.device = place.st_dev;
            target.inode = place.st_ino;
            target.leaf = leaf;
            return {};
        }
        if (!S_ISLNK(info.st_mode)) {
            target.path = path;
            return {};
        }
        if (hops == MaxLinkHops) return std::strerror(ELOOP);
        std::vector<char> link(static_cast<std::size_t>(std::max<off_t>(info.st_size, 255)) + 2);
        ssize_t n = readlink(path.c_str(), link.data(), link.size() - 1);
        if (n < 0) return systemError();
        std::string to(link.data(), static_cast<std::size_t>(n));
        if (to.starts_with('/')) {
            path = std::move(to);
        } else {
            std::string next = files::folderOf(path);
            next.push_back('/');
            next.append(to);
            path = std::move(next);
        }
    }
}

}  // namespace

std::string resolveOutput(const std::string& givenPath, OutputTarget& target) {
    const std::string given = givenPath;  // may be target.given itself
    target = OutputTarget{};
    target.given = given;
    if (given.empty()) return std::strerror(ENOENT);
    struct stat info;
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

bool sameFile(const OutputTarget& a, const OutputTarget& b) {
    if (a.exists != b.exists || a.device != b.device || a.inode != b.inode) return false;
    return a.exists || a.leaf == b.leaf;
}

bool namesFile(const OutputTarget& target, dev_t device, ino_t inode) {
    return target.exists && target.device == device && target.inode == inode;
}

}  // namespace win16
