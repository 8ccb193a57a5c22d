// Standard output and standard error, with every write checked: a report
// that did not reach standard output (a full disk, a closed pipe) is a
// failure, not a success.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace ostrel {

// Writes all of `text` to the descriptor; returns an empty string on
// success, else the system's words for what went wrong.
std::string writeAllText(int fd, std::string_view text);

// An output stream onto a descriptor that remembers the first failed write
// (and drops what comes after it). Flushing (std::flush, std::endl) writes
// at once, so prompts appear when they are printed.
class ConsoleStream : public std::ostream {
public:
    explicit ConsoleStream(int fd);
    ~ConsoleStream() override;
    // Writes out what is buffered; the first failure's words, or empty.
    std::string finish();

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(int fd);
        const std::string& error() const { return error_; }

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        bool drain();
        int fd_;
        char space_[8192];
        std::string error_;
    };
    Buffer buffer_;
};

// The end of a run: writes out both streams and returns the exit status. A
// failed write to standard output is reported on standard error; either
// failure turns a status of 0 into 1.
int finishRun(int status, ConsoleStream& out, ConsoleStream& err);

}  // namespace ostrel
