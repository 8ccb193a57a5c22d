/*
 * Gathers text in a fixed buffer and writes it to a descriptor when the buffer fills, on a flush
 * and at the end. The first failure's words stay in the buffer object and stop later writes, so a
 * caller can ask once, at the end, whether everything arrived. finishRun does that for both
 * streams and settles the exit status.
 */
#include "base/console.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace ostrel {

std::string writeAllText(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::strerror(errno);
        }
        // A write may take only part of the text, so the loop goes on with what is left.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

ConsoleStream::Buffer::Buffer(int fd) : fd_(fd) { setp(space_, space_ + sizeof space_); }

bool ConsoleStream::Buffer::drain() {
    std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    // Only the pointers are reset; the bytes `pending` views stay in place for the write below.
    // Resetting before the error test drops text that comes after a failure.
    setp(space_, space_ + sizeof space_);
    if (!error_.empty()) return false;
    error_ = writeAllText(fd_, pending);
    return error_.empty();
}

ConsoleStream::Buffer::int_type ConsoleStream::Buffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize ConsoleStream::Buffer::xsputn(const char* s, std::streamsize n) {
    if (n > epptr() - pptr()) {
        if (!drain()) return 0;
        // Still too long for the emptied buffer, so the text goes straight to the descriptor; the
        // drain above has kept the order.
        if (n > epptr() - pptr()) {
            error_ = writeAllText(fd_, std::string_view(s, static_cast<std::size_t>(n)));
            return error_.empty() ? n : 0;
        }
    }
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
}

int ConsoleStream::Buffer::sync() { return drain() ? 0 : -1; }

// The base is built before buffer_, so it starts without a buffer and gets it here; rdbuf also
// clears the error state that the null buffer set.
ConsoleStream::ConsoleStream(int fd) : std::ostream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

ConsoleStream::~ConsoleStream() { finish(); }

std::string ConsoleStream::finish() {
    flush();
    return buffer_.error();
}

int finishRun(int status, ConsoleStream& out, ConsoleStream& err) {
    std::string outProblem = out.finish();
    bool failed = !outProblem.empty();
    if (failed) err << "ostrel: cannot write to standard output: " << outProblem << '\n';
    // Finished second, so that the message about standard output is flushed too.
    failed = !err.finish().empty() || failed;
    return failed && status == 0 ? 1 : status;
}

}  // namespace ostrel
