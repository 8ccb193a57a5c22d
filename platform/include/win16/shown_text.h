/* Settings and file names as the stand-in and its hosts print them in
 * messages, so that a value can neither split a one-line message nor send
 * escape sequences to a terminal. For C++ hosts. */
#ifndef WIN16_SHOWN_TEXT_H
#define WIN16_SHOWN_TEXT_H

#include <string>
#include <string_view>

#include "types.h"

namespace win16 {

// Always in double quotes, with \" and \\, \n, \r, \t, \xHH for the other
// control bytes and for every byte that is not part of valid UTF-8, and
// \uHHHH for the C1 controls and the bidirectional controls (which reorder
// what a terminal shows).
WIN16_API std::string quotedText(std::string_view text);

// The text as it stands when it is valid UTF-8 of printable characters and
// holds no '"' or '\'; otherwise quoted as quotedText quotes it, so that a
// quoted text can never be mistaken for a plain one.
WIN16_API std::string shownText(std::string_view text);

}  // namespace win16

#endif
