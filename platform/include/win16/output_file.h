/* The one writer of files for the stand-in's snapshots and for every output
 * of a host program. For C++ hosts.
 *
 * An output path is looked up once, before anything is written
 * (resolveOutput), so that a host can compare outputs with its inputs and
 * with each other by what they name, never by spelling (sameFile,
 * namesFile). Writing (writeOutputFile):
 * - a symbolic link is written through: its target is the file written;
 * - a device or a FIFO is written directly (opened for writing, never
 *   replaced); a folder or a socket is refused;
 * - an existing regular file the caller could not open for writing is
 *   refused and left untouched, as cp does without -f;
 * - a regular file, or a name not yet taken, is written whole or not at all:
 *   the bytes go to a temporary file of an unpredictable name, created
 *   exclusively and never through a link, in the target's own folder, and
 *   renamed over the target once complete; a replaced file keeps its
 *   permissions, and its owner and group where the caller may give them. The temporary file is removed on failure and when SIGINT,
 *   SIGTERM or SIGHUP ends the program while it exists. (No fsync: the file
 *   is left to the system's write-back, like other image tools do.)
 * - a regular file that cannot be replaced by renaming (its folder is read
 *   only, or sticky and not the caller's) or that has several hard links is
 *   written in place, so that it stays the same file under every name: the
 *   whole output is made first, room for it is reserved before the first
 *   byte changes, and the cleanup signals wait until the file is written. */
#ifndef WIN16_OUTPUT_FILE_H
#define WIN16_OUTPUT_FILE_H

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "types.h"

namespace win16 {

struct OutputTarget {
    std::string given;     // the path as the caller wrote it
    std::string path;      // the path written: symbolic links followed
    bool exists = false;   // `path` names a file now
    bool regular = false;  // ... a regular file (else a device or a FIFO)
    mode_t mode = 0;       // its permissions, when it is a regular file
    dev_t device = 0;      // the file when it exists, else the folder it goes in
    ino_t inode = 0;
    std::string leaf;  // when it does not exist: its name in that folder
};

// Looks at what `given` names; returns an empty string on success, else the
// problem ("is a directory", or the system's words for a failed call).
WIN16_API std::string resolveOutput(const std::string& given, OutputTarget& target);

// Both name the same file (or the same name in the same folder).
WIN16_API bool sameFile(const OutputTarget& a, const OutputTarget& b);
// `target` is the file with this device and inode (an input, say).
WIN16_API bool namesFile(const OutputTarget& target, dev_t device, ino_t inode);

// Where the bytes of an output go, in pieces of any size: a file, or memory.
// After a failed write the rest is dropped and error() says what went wrong.
class WIN16_API OutputSink {
public:
    explicit OutputSink(int fd);
    explicit OutputSink(std::vector<std::uint8_t>& memory);
    ~OutputSink();
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    void write(const std::uint8_t* data, std::size_t size);
    void write(std::span<const std::uint8_t> bytes) { write(bytes.data(), bytes.size()); }
    // Writes out what is buffered; false (and error() set) when that fails.
    bool flush();
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    std::vector<std::uint8_t>* memory_ = nullptr;
    std::vector<std::uint8_t> buffer_;
    std::string error_;
};

// Produces an output's bytes into the sink; returns an empty string, or why
// the output cannot be made (the file is then left as it was).
using OutputProducer = std::function<std::string(OutputSink&)>;

// Returns an empty string on success, else what went wrong; a regular target
// is then untouched and no temporary file is left behind.
WIN16_API std::string writeOutputFile(const OutputTarget& target, const OutputProducer& produce);
WIN16_API std::string writeOutputFile(const OutputTarget& target, std::span<const std::uint8_t> bytes);

// resolveOutput and writeOutputFile in one.
WIN16_API std::string writeFileWhole(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace win16

#endif
