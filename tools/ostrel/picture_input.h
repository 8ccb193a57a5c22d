// An input picture file, read whole; its descriptor stays open for the GIF
// decoder, which reads it again through its DOS handle.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace ostrel {

struct PictureInput {
    PictureInput() = default;
    ~PictureInput();
    PictureInput(const PictureInput&) = delete;
    PictureInput& operator=(const PictureInput&) = delete;

    int fd = -1;
    std::vector<std::uint8_t> bytes;
};

// An empty string on success, else the problem.
std::string openPictureFile(const std::string& path, PictureInput& file);

// "ostrel: NAME: PROBLEM" on a line of its own.
void sayProblem(std::ostream& err, const std::string& name, const std::string& problem);

}  // namespace ostrel
