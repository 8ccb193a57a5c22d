#include "outputs/run_outputs.h"

#include "base/shown_name.h"

namespace ostrel {

void RunOutputs::want(const std::string& option, const std::optional<std::string>& path) {
    if (!path) return;
    NamedOutput o{option, {}};
    o.target.given = *path;
    outputs_.push_back(std::move(o));
}

int RunOutputs::check(const InputFile& input, const std::string& inputName, std::ostream& err) {
    for (NamedOutput& o : outputs_) {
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
            if (sameFile(outputs_[a].target, outputs_[b].target)) {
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

void RunOutputs::write(const std::string& option, const std::string& label, const OutputProducer& produce,
                       std::ostream& err) {
    const OutputTarget* target = find(option);
    if (!target) return;
    if (std::string problem = writeOutputFile(*target, produce); !problem.empty()) {
        sayProblem(err, target->given, "cannot write: " + problem);
        failed_ = true;
        return;
    }
    written_.push_back(label + ": " + shownName(target->given));
}

}  // namespace ostrel
