#include "base/output_name.h"

#include "base/shown_name.h"

#include <algorithm>
#include <cctype>

namespace ostrel {
namespace {

// The extension of the name's last part, lower case, without the dot; empty
// when it has none (a leading dot starts a hidden name, not an extension).
std::string extensionOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::size_t dot = leaf.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = leaf.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

std::string outputNameProblem(const std::string& option, const std::string& name, OutputFormat format) {
    const std::string ext = extensionOf(name);
    const char* wanted = format == OutputFormat::Png ? "png" : "bmp";
    if (ext.empty() || ext == wanted) return {};
    const std::string kind = format == OutputFormat::Png ? "PNG" : "BMP";
    return option + " writes a " + kind + " file, but " + quoted(name) + " ends in ." + ext + " (name it ." + wanted +
           ", without an extension, or - for standard output)";
}

}  // namespace ostrel
