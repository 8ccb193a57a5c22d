// One file through one of the viewer's readers, for the reader tests in
// python: `ostrel_read_picture bmp|png|jpeg|targa FILE OUT`. Prints what
// each reader's sniffing says and what the reader gives, one "key value"
// line each, and writes the RGBA pixels, then the indices, then the colour
// table (four bytes an entry) to OUT. Exit 0 when a picture was read.
#include "readers/bmp_reader.h"
#include "readers/jpeg_reader.h"
#include "readers/png_reader.h"
#include "readers/targa_file.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: ostrel_read_picture bmp|png|jpeg|targa FILE OUT\n";
        return 2;
    }
    const std::string format = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::span<const std::uint8_t> file(bytes);
    std::cout << "sniff bmp=" << ostrel::looksLikeBmp(file) << " png=" << ostrel::looksLikePng(file)
              << " jpeg=" << ostrel::looksLikeJpeg(file) << " targa=" << ostrel::targaHeaderIsStrict(file) << '\n';
    ostrel::RasterReadResult result;
    if (format == "bmp")
        result = ostrel::readBmp(file);
    else if (format == "png")
        result = ostrel::readPng(file);
    else if (format == "jpeg")
        result = ostrel::readJpeg(file);
    else if (format == "targa")
        result = ostrel::readTarga(file);
    else {
        std::cerr << "unknown format " << format << '\n';
        return 2;
    }
    if (!result.image) {
        std::cout << "error " << result.error << '\n';
        return 1;
    }
    const ostrel::RasterImage& image = *result.image;
    std::cout << "size " << image.width << ' ' << image.height << '\n'
              << "alpha " << image.hasAlpha << '\n'
              << "table " << image.colourTable.size() << '\n'
              << "damage " << image.damage << '\n'
              << "description " << image.description << '\n';
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.rgba.data()), static_cast<std::streamsize>(image.rgba.size()));
    out.write(reinterpret_cast<const char*>(image.indices.data()), static_cast<std::streamsize>(image.indices.size()));
    for (const ostrel::RgbaColour& c : image.colourTable) out << c.red << c.green << c.blue << c.alpha;
    return out ? 0 : 3;
}
