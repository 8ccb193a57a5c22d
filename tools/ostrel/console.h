// Standard output and standard error, with every write checked: a report
// that did not reach standard output (a full disk, a closed pipe) is a
// failure, not a success.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// Writes all of `text` to the descriptor; returns an empty string on
// success, else the system's words for what went wrong.
std::string writeAllText(int fd, std::string_view text);

// The end of a run: writes `err` to standard error and `out` to standard
// output, and returns the exit status. A failed write to standard output is
// reported on standard error; either failure turns a status of 0 into 1.
int finishRun(int status, std::string_view out, std::string_view err);

}  // namespace ostrel
