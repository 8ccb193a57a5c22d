#include "base/shown_name.h"

#include <win16/shown_text.h>

namespace ostrel {

// The stand-in's quoting, so that ostrel's messages and the platform's own
// show a name alike.
std::string shownName(std::string_view name) { return win16::shownText(name); }

std::string quoted(std::string_view text) { return win16::quotedText(text); }

void sayProblem(std::ostream& err, std::string_view name, std::string_view problem) {
    err << "ostrel: " << shownName(name) << ": " << problem << '\n';
}

}  // namespace ostrel
