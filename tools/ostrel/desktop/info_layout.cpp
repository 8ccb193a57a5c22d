#include "desktop/info_layout.h"

namespace ostrel {
namespace {

constexpr std::string_view Ellipsis = "...";

// The text cut into pieces, each ending at a place a line may break: after
// each `separator`.
std::vector<std::string_view> piecesOf(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t at = text.find(separator, from);
        const std::size_t end = at == std::string_view::npos ? text.size() : at + separator.size();
        pieces.push_back(text.substr(from, end - from));
        from = end;
    }
    return pieces;
}

// Lines filled greedily with the pieces, each piece too wide for a line of
// its own broken finer by the separators after the first. Where `trim`,
// spaces that end a line are left out (a path keeps every character).
void fill(std::string_view text, const std::vector<std::string_view>& separators, bool trim, std::uint32_t width,
          const TextWidth& widthOf, std::vector<std::string>& out) {
    auto trimmed = [trim](std::string line) {
        while (trim && !line.empty() && line.back() == ' ') line.pop_back();
        return line;
    };
    if (separators.empty()) {
        // Between characters: at least one a line.
        std::string line;
        for (char c : text) {
            if (!line.empty() && widthOf(line + c) > width) {
                if (!trimmed(line).empty()) out.push_back(trimmed(line));
                line.clear();
            }
            line += c;
        }
        if (!trimmed(line).empty()) out.push_back(trimmed(line));
        return;
    }
    const std::vector<std::string_view> finer(separators.begin() + 1, separators.end());
    std::string line;
    for (std::string_view piece : piecesOf(text, separators.front())) {
        if (widthOf(trimmed(line + std::string(piece))) <= width) {
            line += piece;
            continue;
        }
        if (!trimmed(line).empty()) out.push_back(trimmed(line));
        line = piece;
        if (widthOf(trimmed(line)) <= width) continue;
        // Broken finer; its last line, with the spaces the piece ends in,
        // may take the pieces that follow.
        std::vector<std::string> parts;
        fill(piece, finer, trim, width, widthOf, parts);
        line.clear();
        if (parts.empty()) continue;
        const std::size_t ink = piece.find_last_not_of(' ');
        line = parts.back();
        if (trim) line += piece.substr(ink == std::string_view::npos ? 0 : ink + 1);
        parts.pop_back();
        out.insert(out.end(), parts.begin(), parts.end());
    }
    if (!trimmed(line).empty()) out.push_back(trimmed(line));
}

// The path's end on one line after "...": as much of it as fits.
std::string pathEnd(std::string_view path, std::uint32_t width, const TextWidth& widthOf) {
    if (widthOf(path) <= width) return std::string(path);
    std::size_t keep = 0;
    while (keep < path.size() &&
           widthOf(std::string(Ellipsis) + std::string(path.substr(path.size() - keep - 1))) <= width)
        ++keep;
    if (keep == 0) return std::string(path.substr(path.size() - 1));  // not even "..." and one character fit
    return std::string(Ellipsis) + std::string(path.substr(path.size() - keep));
}

}  // namespace

std::vector<std::string> wrapText(std::string_view text, std::uint32_t width, bool path, const TextWidth& widthOf) {
    std::vector<std::string> out;
    if (path)
        fill(text, {"/"}, false, width, widthOf, out);
    else
        fill(text, {", ", " "}, true, width, widthOf, out);
    return out;
}

std::vector<std::string> layOutInfo(const std::string& path, const std::vector<std::string>& lines, TextRoom room,
                                    const TextWidth& widthOf) {
    std::vector<std::string> rest;
    for (const std::string& line : lines) {
        const std::vector<std::string> wrapped = wrapText(line, room.width, false, widthOf);
        rest.insert(rest.end(), wrapped.begin(), wrapped.end());
    }
    std::vector<std::string> out;
    if (!path.empty()) {
        out = wrapText(path, room.width, true, widthOf);
        if (out.size() > 1 && out.size() + rest.size() > room.lines) out = {pathEnd(path, room.width, widthOf)};
    }
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace ostrel
