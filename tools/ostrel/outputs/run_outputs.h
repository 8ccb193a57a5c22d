// The output files of one run, named by their options. They are looked up
// before any decoding, so that a run whose outputs cannot go anywhere, or
// would overwrite the input or each other (by whatever name: "./", a
// symbolic link, a hard link), stops before doing any work. An output
// named "-" goes to standard output, once it is complete.
#pragma once

#include "readers/input_file.h"
#include "outputs/output_file.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ostrel {

struct NamedOutput {
    std::string option;  // "--window", ...
    OutputTarget target;
};

class RunOutputs {
public:
    // Adds the output the option names, when it was given.
    void want(const std::string& option, const std::optional<std::string>& path);

    // Resolves every output and compares it with the input and with the
    // others. Returns the exit status to stop with, after a message on `err`
    // (1 an output cannot be written, 2 outputs that name the input or each
    // other), or 0 to go on.
    int check(const InputFile& input, const std::string& inputName, std::ostream& err);

    // An output is "-", standard output.
    bool usesStandardOutput() const;

    // The resolved output of the option; null when it was not given.
    const OutputTarget* find(const std::string& option) const;

    // Writes the output of the option, when it was given (see
    // writeOutputFile). Once written, "LABEL: NAME" is kept for the report;
    // when it cannot be, "ostrel: NAME: cannot write: PROBLEM" goes to `err`.
    void write(const std::string& option, const std::string& label, const OutputProducer& produce, std::ostream& err);

    // The report lines of the outputs written, in the order written.
    const std::vector<std::string>& written() const { return written_; }
    // An output could not be written.
    bool failed() const { return failed_; }

private:
    std::vector<NamedOutput> outputs_;
    std::vector<std::string> written_;
    bool failed_ = false;
};

}  // namespace ostrel
