// What an output's name may say about its format: a name that ends in an
// extension must end in the one of the format written, so that `--window
// out.jpg` is not quietly a PNG file. Names without an extension (devices,
// FIFOs, "-" for standard output) take any format.
#pragma once

#include <string>

namespace ostrel {

enum class OutputFormat {
    Png,
    Bmp
};

// "-": the output goes to standard output.
inline bool isStandardOutput(const std::string& name) { return name == "-"; }

// An empty string, or the usage error for `option` naming `name`.
std::string outputNameProblem(const std::string& option, const std::string& name, OutputFormat format);

}  // namespace ostrel
