// One picture as read from its file, whatever the format: what every
// command takes. The reader table chose the reader; what the picture holds
// is asked of it (its size, its colour table), never its format.
#pragma once

#include "base/pixel_packing.h"
#include "readers/input_file.h"
#include "readers/reader_table.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace ostrel {

struct ParsedPicture {
    std::string name;                     // the file as the user named it
    const ReaderEntry* reader = nullptr;  // the format's entry in the table
    PictureContent content;
    int fd = -1;  // the open file: the library reads GIF and PCX data from it

    const char* formatName() const { return reader ? reader->name : ""; }
};

// Reads the open file through the reader table. On failure says
// "ostrel: NAME: PROBLEM" on `err` and gives nothing.
std::optional<ParsedPicture> readPicture(const std::string& name, const InputFile& file, std::ostream& err);

// How many frames the file holds (a GIF file's, an animation's, a TIFF
// file's pages); 1 for other pictures.
std::size_t pictureFrameCount(const ParsedPicture& picture);

// The picture's colour table, when it has one (a GIF file's global table,
// else its first frame's own; a palette PCX file's; a colour-mapped file's).
// The colours a frame is shown in: of a GIF frame its own table, else the
// global one; of other pictures their palette. None for true colour, or for
// a frame the file does not hold (`problem` then says why).
std::optional<ColourTable> pictureColourTable(const ParsedPicture& picture, std::size_t frame, std::string& problem);

// Why `packing` cannot apply to the picture (it is for 16-bit Targa words
// only); empty when it can or none was given.
std::string packingProblem(const ParsedPicture& picture, const std::optional<Packing>& packing);

}  // namespace ostrel
