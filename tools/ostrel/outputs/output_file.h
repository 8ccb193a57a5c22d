// Output files: every output is written by the platform's one safe writer
// (win16/output_file.h has its rules); these are its names here.
#pragma once

#include <win16/output_file.h>

namespace ostrel {

using win16::namesFile;
using win16::OutputProducer;
using win16::OutputSink;
using win16::OutputTarget;
using win16::resolveOutput;
using win16::sameFile;
using win16::writeFileWhole;
using win16::writeOutputFile;

}  // namespace ostrel
