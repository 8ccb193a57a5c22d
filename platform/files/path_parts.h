// A path's folder and last name, as the output writer needs them.
#pragma once

#include <string>

namespace win16::files {

// "a/b" gives "a" and "b"; "b" gives "." and "b"; "/b" gives "/" and "b".
inline void splitPath(const std::string& path, std::string& folder, std::string& leaf) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.assign(1, '.');
        leaf = path;
    } else {
        folder.assign(path, 0, slash == 0 ? 1 : slash);
        leaf.assign(path, slash + 1);
    }
}

inline std::string folderOf(const std::string& path) {
    std::string folder, leaf;
    splitPath(path, folder, leaf);
    return folder;
}

}  // namespace win16::files
