// Settings and file names as the stand-in prints them in its messages, so
// that a value can neither split a one-line message nor send escape
// sequences to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace win16 {

// Always in double quotes, with \" and \\, \n, \r, \t, \xHH for the other
// control bytes and for every byte that is not part of valid UTF-8, and
// \uHHHH for the C1 controls and the bidirectional controls.
std::string quotedText(std::string_view text);

// The text as it stands when it is valid UTF-8 of printable characters and
// holds no '"' or '\'; otherwise quoted as quotedText quotes it.
std::string shownText(std::string_view text);

}  // namespace win16
