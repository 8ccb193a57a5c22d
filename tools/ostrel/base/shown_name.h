// File names and other user-given text as they are printed in messages and
// reports, so that a name can neither split a one-line message nor send
// escape sequences to a terminal.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace ostrel {

// The name as it stands when it is valid UTF-8 of printable characters and
// holds no '"' or '\'; otherwise in double quotes, with \" and \\, \n, \r,
// \t, \xHH for the other control bytes and for every byte that is not part
// of valid UTF-8, and \uHHHH for the C1 controls and the bidirectional
// controls (which reorder what a terminal shows). A quoted name can thus
// never be mistaken for a plain one.
std::string shownName(std::string_view name);

// Always in double quotes, escaped as above: option values and other words
// quoted inside a message.
std::string quoted(std::string_view text);

// A message about a named file on a line of its own: "ostrel: NAME: PROBLEM",
// the name shown as shownName shows it.
void sayProblem(std::ostream& err, std::string_view name, std::string_view problem);

}  // namespace ostrel
