// Input files: what the path names is looked at before it is opened, so that
// a FIFO, a device or a folder is refused at once (opening a FIFO would wait
// for a writer for ever), then the file is read whole and stays open for the
// decoder, which reads it again through its DOS handle.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace ostrel {

// Larger files are refused before they are read.
constexpr off_t MaxInputFileBytes = off_t{256} << 20;

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int fd = -1;                      // open for reading; below 0x8000, so a DOS handle
    std::vector<std::uint8_t> bytes;  // the whole file
    dev_t device = 0;                 // what the file is, for comparing outputs with it
    ino_t inode = 0;
};

// Why a file of this type cannot be read as an input ("is a directory",
// "is a FIFO, not a regular file", ...); empty for a regular file.
std::string notRegularFileProblem(mode_t mode);

// Opens and reads the file; returns an empty string on success, else the
// problem (the system's words for a failed call).
std::string openInputFile(const std::string& path, InputFile& file);

// openInputFile for a command: a problem is said on `err` as
// "ostrel: NAME: PROBLEM"; true when the file is open.
bool openInputFileOrSay(const std::string& path, InputFile& file, std::ostream& err);

}  // namespace ostrel
