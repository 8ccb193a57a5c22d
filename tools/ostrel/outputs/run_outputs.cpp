/*
 * Keeps the outputs a run was asked for and writes each on demand. Options are registered with
 * `want`, then `check` resolves their paths and rejects clashes, and only then may `write` use the
 * resolved targets. Ordinary files go through writeOutputFile, while "-" is first collected in an
 * in-memory file. Results build up in the report lines and the failure flag.
 */
#include "outputs/run_outputs.h"

#include "base/output_name.h"
#include "base/shown_name.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ostrel {

void RunOutputs::want(const std::string& option, const std::optional<std::string>& path) {
    if (!path) return;
    NamedOutput o{option, {}};
    // Only the name as given is stored here; the rest of the target is for `check` to resolve.
    o.target.given = *path;
    outputs_.push_back(std::move(o));
}

namespace {

// Standard output cannot be replaced whole, so the bytes are made in memory
// first and go out only once they are complete.
std::string writeStandardOutput(const OutputProducer& produce) {
    const int scratch = memfd_create("ostrel-output", MFD_CLOEXEC);
    if (scratch < 0) return std::strerror(errno);
    std::string problem;
    {
        // The sink's scope ends before the scratch file is rewound and read, so it is gone by the
        // time the descriptor changes hands.
        OutputSink sink(scratch);
        problem = produce(sink);
        if (problem.empty() && !sink.flush()) problem = sink.error();
    }
    // Producing the bytes left the file offset at their end; without the rewind the loop would
    // read nothing.
    if (problem.empty() && lseek(scratch, 0, SEEK_SET) != 0) problem = std::strerror(errno);
    OutputSink out(STDOUT_FILENO);
    std::uint8_t piece[1 << 16];
    while (problem.empty()) {
        const ssize_t n = read(scratch, piece, sizeof piece);
        // A read interrupted by a signal has failed at nothing and is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) problem = std::strerror(errno);
        if (n <= 0) break;
        // The outcome of these writes is looked at only in the final flush.
        out.write(piece, static_cast<std::size_t>(n));
    }
    if (problem.empty() && !out.flush()) problem = out.error();
    close(scratch);
    return problem;
}

}  // namespace

bool RunOutputs::usesStandardOutput() const {
    for (const NamedOutput& o : outputs_)
        if (isStandardOutput(o.target.given)) return true;
    return false;
}

// Stops at the first problem found. Every target is resolved before outputs are compared in pairs,
// since sameFile needs both sides resolved. Outputs named "-" are left out of both steps, so two
// of them do not count as a clash here.
int RunOutputs::check(const InputFile& input, const std::string& inputName, std::ostream& err) {
    for (NamedOutput& o : outputs_) {
        if (isStandardOutput(o.target.given)) continue;
        if (std::string problem = resolveOutput(o.target.given, o.target); !problem.empty()) {
            sayProblem(err, o.target.given, "cannot write: " + problem);
            return 1;
        }
        if (namesFile(o.target, input.device, input.inode)) {
            sayProblem(err, o.target.given,
                       o.option + " names the input file " + shownName(inputName) + "; it is not overwritten");
            return 2;
        }
    }
    for (std::size_t a = 0; a < outputs_.size(); ++a)
        for (std::size_t b = a + 1; b < outputs_.size(); ++b)
            if (!isStandardOutput(outputs_[a].target.given) && !isStandardOutput(outputs_[b].target.given) &&
                sameFile(outputs_[a].target, outputs_[b].target)) {
                err << "ostrel: " << outputs_[a].option << " " << shownName(outputs_[a].target.given) << " and "
                    << outputs_[b].option << " " << shownName(outputs_[b].target.given) << " name the same file\n";
                return 2;
            }
    return 0;
}

const OutputTarget* RunOutputs::find(const std::string& option) const {
    for (const NamedOutput& o : outputs_)
        if (o.option == option) return &o.target;
    return nullptr;
}

// Does nothing for an option that was not given, so callers need not test first. A failure sets
// `failed_`, which is not cleared again, and adds no report line; later outputs can still be
// written.
void RunOutputs::write(const std::string& option, const std::string& label, const OutputProducer& produce,
                       std::ostream& err) {
    const OutputTarget* target = find(option);
    if (!target) return;
    if (isStandardOutput(target->given)) {
        if (std::string problem = writeStandardOutput(produce); !problem.empty()) {
            err << "ostrel: cannot write " << option << " to standard output: " << problem << '\n';
            failed_ = true;
            return;
        }
        written_.push_back(label + ": standard output");
        return;
    }
    if (std::string problem = writeOutputFile(*target, produce); !problem.empty()) {
        sayProblem(err, target->given, "cannot write: " + problem);
        failed_ = true;
        return;
    }
    written_.push_back(label + ": " + shownName(target->given));
}

}  // namespace ostrel
