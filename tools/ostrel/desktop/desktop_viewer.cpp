#include "desktop/desktop_viewer.h"

#include "base/shown_name.h"
#include "desktop/ahead_watch.h"
#include "desktop/palette_fade.h"
#include "desktop/picture_source.h"
#include "desktop/view_geometry.h"
#include "desktop/viewer_keys.h"
#include "desktop/viewer_window.h"
#include "outputs/output_file.h"
#include "outputs/png_writer.h"
#include "session/rgb_on_window.h"
#include "session/row_operations.h"
#include "session/true_colour_picture.h"

#include <win16/win16.h>
#include <win16/screen.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

namespace ostrel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int DepthCycle[] = {24, 16, 8, 5, 4, 3};
constexpr double ZoomStep = 1.5;
// The largest window: the stand-in's displays hold at most 8192 x 8192.
constexpr std::uint32_t MostWindowSide = 8192;
constexpr std::int16_t ControlKey = 0x11;  // its virtual-key code
// Frames of an animation kept once decoded, so that later loops cost no decode.
constexpr std::uint64_t MostKeptFrameBytes = std::uint64_t{256} << 20;
// Files decoded ahead while idle, and the largest picture decoded so (the
// first frame of a 4096 x 4096 picture): larger ones are decoded when shown.
constexpr std::size_t MostFilesAhead = 3;
constexpr std::uint64_t MostAheadFrameBytes = std::uint64_t{48} << 20;
// The most likely file is decoded ahead at once; the others once no event
// came for this long, so that keys pressed in quick succession find no
// decode under way.
constexpr std::chrono::milliseconds QuietBeforeLessLikely{250};

int nextDepth(int depth) {
    const int* at = std::find(std::begin(DepthCycle), std::end(DepthCycle), depth);
    return at == std::end(DepthCycle) || at + 1 == std::end(DepthCycle) ? DepthCycle[0] : at[1];
}

std::string leafName(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// A delay of 10 ms or less (below 2 hundredths of a second in a GIF file)
// counts as 100 ms, as browsers do.
std::chrono::milliseconds frameDelay(std::uint32_t milliseconds) {
    return std::chrono::milliseconds(milliseconds <= 10 ? 100 : milliseconds);
}

bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The name a saved view takes in the current folder: the file's name with
// ".png" for its ending, numbered when that is taken, never over a file.
std::string saveName(const std::string& path) {
    std::string stem = leafName(path);
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.erase(dot);
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? stem + ".png" : stem + "-" + std::to_string(n) + ".png";
        struct stat info;
        if (lstat(name.c_str(), &info) != 0) return name;
    }
    return {};
}

// One file read, and its frames as decoded at one display mode.
struct OpenedFile {
    std::string path;
    int depth = 0;
    std::unique_ptr<PictureSource> source;  // null: it cannot be read, or is not decoded ahead
    std::string problem;                    // why it cannot be read
    std::vector<std::shared_ptr<ShownFrame>> frames;
    std::uint64_t keptBytes = 0;
};

class Viewer {
public:
    Viewer(const DesktopViewRequest& request, std::vector<std::string> files, std::ostream& out, std::ostream& err)
        : files_(std::move(files)), depth_(request.depth), background_(request.background), out_(out), err_(err) {}

    int run();

private:
    OpenedFile opened(const std::string& path, int depth);
    void keepAside(OpenedFile file);
    bool openFile(std::size_t index);
    std::vector<std::pair<std::string, int>> wantedAhead() const;
    std::vector<ViewerAction> actionsWanting(const std::string& path, int depth) const;
    std::optional<Clock::time_point> workAhead();
    void changeDepth(int depth);
    bool openSomeFile(std::size_t from, int direction);
    std::shared_ptr<const ShownFrame> frame(std::size_t k);
    void rebuild();
    void show();
    std::string title() const;
    std::vector<std::string> infoLines() const;
    void act(ViewerAction action);
    void scroll(std::int64_t dx, std::int64_t dy);
    void resized(PixelSize size);
    void setFrame(std::size_t k);
    void advancePlayback();
    void save();
    void fade();
    void takeWaitingEvents();
    bool escapeTyped();
    void dropEscapeTyped();
    int nextEvent(int timeoutMs, WIN16_SCREEN_EVENT& event);

    enum class ZoomMode {
        FitIfLarger,
        Fit,
        Scale
    };

    std::vector<std::string> files_;
    std::size_t index_ = 0;
    int depth_;
    Rgb background_;
    std::ostream& out_;
    std::ostream& err_;

    OpenedFile now_;  // the file shown, at depth_
    // Files decoded while idle at the display mode the next key is likely
    // to ask for: the next file, the file shown at the next mode, the
    // previous file. The first frame each.
    std::vector<OpenedFile> ahead_;
    // When the next piece of idle work is due; none until the next event.
    std::optional<Clock::time_point> aheadAt_ = Clock::now();
    Clock::time_point lastEvent_ = Clock::now();
    std::size_t frame_ = 0;
    std::vector<RowOperation> operations_;
    ZoomMode zoomMode_ = ZoomMode::FitIfLarger;
    double scale_ = 1;
    std::int64_t scrollX_ = 0, scrollY_ = 0;
    bool info_ = false;
    std::string note_;  // said in the title once, after a key that could not be done

    // What the window shows: the picture as changed and zoomed.
    std::vector<std::uint8_t> view_;
    PixelSize pictureSize_, viewSize_;
    std::string problem_;
    std::string damage_;  // what of the frame shown did not decode, said in the title

    bool playing_ = false;
    std::uint32_t loopsDone_ = 0;
    Clock::time_point due_{};

    ViewerWindow window_;
    std::deque<WIN16_SCREEN_EVENT> pending_;
    // OSTREL_VIEWER_TIMES=FILE: how long each key took to its picture on the
    // desktop, how late each frame of an animation came, and how long each
    // decode ahead took and whether a key stopped it, for the benchmark.
    std::FILE* times_ = nullptr;

public:
    ~Viewer() {
        if (times_) std::fclose(times_);
    }
};

OpenedFile Viewer::opened(const std::string& path, int depth) {
    for (auto at = ahead_.begin(); at != ahead_.end(); ++at)
        if (at->path == path && at->depth == depth) {
            OpenedFile kept = std::move(*at);
            ahead_.erase(at);
            // Neither read nor failed: left to be decoded when shown.
            if (kept.source || !kept.problem.empty()) return kept;
            break;
        }
    OpenedFile file;
    file.path = path;
    file.depth = depth;
    auto source = std::make_unique<PictureSource>();
    file.problem = source->open(path);
    if (file.problem.empty()) {
        file.source = std::move(source);
        file.frames.assign(file.source->frameCount(), nullptr);
    }
    return file;
}

void Viewer::keepAside(OpenedFile file) {
    if (!file.source) return;
    // Only the first frame waits: an animation shown again plays from it.
    for (std::size_t k = 1; k < file.frames.size(); ++k) file.frames[k].reset();
    file.keptBytes = file.frames.empty() || !file.frames[0] ? 0 : file.frames[0]->rgb.size();
    ahead_.push_back(std::move(file));
    while (ahead_.size() > MostFilesAhead) ahead_.erase(ahead_.begin());
}

bool Viewer::openFile(std::size_t index) {
    // The file shown, named again, is not read again.
    OpenedFile file = now_.source && now_.path == files_[index] ? std::move(now_) : opened(files_[index], depth_);
    if (!file.source) {
        sayProblem(err_, files_[index], file.problem);
        // Said in the next title too, where a person sees it.
        note_ += (note_.empty() ? "skipped " : "; skipped ") + shownName(leafName(files_[index])) + ": " + file.problem;
        return false;
    }
    if (now_.source && now_.path != file.path) keepAside(std::move(now_));
    now_ = std::move(file);
    index_ = index;
    frame_ = 0;
    operations_.clear();
    zoomMode_ = ZoomMode::FitIfLarger;
    scrollX_ = scrollY_ = 0;
    playing_ = now_.source->animated();
    loopsDone_ = 0;
    due_ = Clock::now();
    return true;
}

// The file shown decoded again for another display mode; the frame shown
// stays, and playback goes on from it.
void Viewer::changeDepth(int depth) {
    OpenedFile file = opened(now_.path, depth);
    if (!file.source) {  // read before: it can only be gone since
        note_ = file.problem;
        return;
    }
    keepAside(std::move(now_));
    now_ = std::move(file);
    depth_ = depth;
}

// What the next key is likely to want, most likely first: the next file,
// this file at the next display mode, the previous file; at most
// MostFilesAhead, none of them the file shown now.
std::vector<std::pair<std::string, int>> Viewer::wantedAhead() const {
    std::vector<std::pair<std::string, int>> wanted;
    if (!now_.source || files_.empty()) return wanted;
    const std::size_t count = files_.size();
    const std::pair<std::string, int> candidates[] = {{files_[(index_ + 1) % count], depth_},
                                                      {now_.path, nextDepth(depth_)},
                                                      {files_[(index_ + count - 1) % count], depth_}};
    for (const auto& candidate : candidates) {
        if (candidate.first == now_.path && candidate.second == depth_) continue;
        if (std::find(wanted.begin(), wanted.end(), candidate) == wanted.end()) wanted.push_back(candidate);
    }
    return wanted;
}

// One piece of the work that idle time is for: a file decoded ahead, or
// those no key is likely to want let go. When the next piece is due; none
// when there is none left.
std::optional<Clock::time_point> Viewer::workAhead() {
    const std::vector<std::pair<std::string, int>> wanted = wantedAhead();
    std::erase_if(ahead_, [&](const OpenedFile& file) {
        return std::find(wanted.begin(), wanted.end(), std::make_pair(file.path, file.depth)) == wanted.end();
    });
    for (std::size_t rank = 0; rank < wanted.size(); ++rank) {
        const auto& candidate = wanted[rank];
        // Named copies, not a structured binding: clang 14 cannot capture those.
        const std::string& path = candidate.first;
        const int depth = candidate.second;
        const bool have = std::any_of(ahead_.begin(), ahead_.end(),
                                      [&](const OpenedFile& file) { return file.path == path && file.depth == depth; });
        if (have) continue;
        if (rank > 0 && Clock::now() < lastEvent_ + QuietBeforeLessLikely) return lastEvent_ + QuietBeforeLessLikely;
        OpenedFile file = opened(path, depth);
        if (file.source) {
            // Events that come meanwhile stop the decode, but for a key that wants this very picture.
            const std::vector<ViewerAction> wanting = actionsWanting(path, depth);
            const Clock::time_point began = Clock::now();
            ShownFrame shown;
            {
                AheadWatch watch([wanting](const WIN16_SCREEN_EVENT& event) {
                    return event.kind == WIN16_SCREEN_KEY &&
                           std::find(wanting.begin(), wanting.end(), viewerAction(event.key, event.character)) !=
                               wanting.end();
                });
                shown = file.source->renderAhead(depth, [&watch] { return watch.stopAsked(); });
                for (const WIN16_SCREEN_EVENT& event : watch.end()) pending_.push_back(event);
            }
            if (times_)
                std::fprintf(times_, "ahead depth %d %.3f ms%s\n", depth,
                             std::chrono::duration<double, std::milli>(Clock::now() - began).count(),
                             shown.stoppedByEscape ? " stopped" : "");
            // Stopped half-way: nothing is kept, and the file is decoded
            // again when it is next wanted, ahead or shown.
            if (shown.stoppedByEscape) return pending_.empty() ? std::nullopt : std::optional(Clock::now());
            if (shown.error.empty() && shown.rgb.size() <= MostAheadFrameBytes) {
                file.keptBytes = shown.rgb.size();
                file.frames[0] = std::make_shared<ShownFrame>(std::move(shown));
            } else {
                file.source.reset();  // decoded again when shown, and its problem said then
            }
        }
        ahead_.push_back(std::move(file));
        return Clock::now();
    }
    return std::nullopt;
}

// The keys that would show the file at this display mode next.
std::vector<ViewerAction> Viewer::actionsWanting(const std::string& path, int depth) const {
    std::vector<ViewerAction> actions;
    if (files_.empty()) return actions;
    const std::size_t count = files_.size();
    if (depth == depth_) {
        const std::pair<ViewerAction, std::size_t> moves[] = {{ViewerAction::NextFile, (index_ + 1) % count},
                                                              {ViewerAction::PreviousFile,
                                                               (index_ + count - 1) % count},
                                                              {ViewerAction::FirstFile, 0},
                                                              {ViewerAction::LastFile, count - 1}};
        for (const auto& move : moves)
            if (files_[move.second] == path) actions.push_back(move.first);
    }
    if (path == now_.path && depth == nextDepth(depth_)) actions.push_back(ViewerAction::NextDepth);
    return actions;
}

// Files that cannot be read leave the list; false when none is left.
bool Viewer::openSomeFile(std::size_t from, int direction) {
    while (!files_.empty()) {
        from = std::min(from, files_.size() - 1);
        if (openFile(from)) return true;
        files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(from));
        if (direction < 0 && from > 0) --from;
    }
    return false;
}

std::shared_ptr<const ShownFrame> Viewer::frame(std::size_t k) {
    if (std::shared_ptr<ShownFrame>& kept = now_.frames[k]) {
        // A frame decoded ahead says what did not decode when it is first shown.
        if (!kept->damageSaid)
            for (const std::string& damage : kept->damage) sayProblem(err_, files_[index_], damage);
        kept->damageSaid = true;
        return kept;
    }
    auto shown = std::make_shared<ShownFrame>(now_.source->render(depth_, k, [this] { return escapeTyped(); }));
    for (const std::string& damage : shown->damage) sayProblem(err_, files_[index_], damage);
    shown->damageSaid = true;
    if (shown->stoppedByEscape) {
        dropEscapeTyped();
        note_ = "decode stopped by Escape";
    }
    const std::uint64_t bytes = shown->rgb.size();
    // A decode stopped by Escape is not kept: the frame is decoded again when asked for.
    if (!shown->stoppedByEscape && (now_.frames.size() == 1 || now_.keptBytes + bytes <= MostKeptFrameBytes)) {
        now_.keptBytes += bytes;
        now_.frames[k] = shown;
    }
    return shown;
}

void Viewer::rebuild() {
    problem_.clear();
    damage_.clear();
    const std::shared_ptr<const ShownFrame> kept = frame(frame_);
    const ShownFrame& shown = *kept;
    for (const std::string& damage : shown.damage) damage_ += (damage_.empty() ? "" : "; ") + damage;
    if (!shown.error.empty()) {
        problem_ = shown.error;
        view_.clear();
        pictureSize_ = viewSize_ = {0, 0};
        return;
    }
    pictureSize_ = {shown.width, shown.height};
    const std::vector<std::uint8_t>* picture = &shown.rgb;
    std::vector<std::uint8_t> changed;
    if (!operations_.empty()) {
        std::string problem = checkWidth(operations_, shown.width);
        TrueColourBitmap bitmap;
        if (problem.empty()) problem = loadRgb(shown.rgb, shown.width, shown.height, bitmap);
        if (problem.empty()) {
            for (const RowOperation& op : operations_) apply(op, bitmap);
            problem = showOnWindow(bitmap, 24, changed);
        }
        if (problem.empty()) {
            picture = &changed;
        } else {
            note_ = problem;
            operations_.clear();
        }
    }
    const PixelSize room = window_.size();
    PixelSize size = pictureSize_;
    switch (zoomMode_) {
        case ZoomMode::FitIfLarger:
            if (size.width > room.width || size.height > room.height) size = fitInside(size, room);
            break;
        case ZoomMode::Fit: size = fitInside(size, room); break;
        case ZoomMode::Scale: size = scaled(size, scale_); break;
    }
    if (size == pictureSize_) {
        view_ = *picture;
    } else if (std::string problem = zoomRgb(*picture, shown.width, shown.height, size.width, size.height, view_);
               !problem.empty()) {
        note_ = problem;
        view_ = *picture;
        size = pictureSize_;
    }
    viewSize_ = size;
    // A zoom keeps the scale asked for, not the one its whole pixels give, so
    // that steps out and back in come back to the same size; a fit, or a
    // scale the sides could not follow, goes on from what is shown.
    if (zoomMode_ != ZoomMode::Scale || std::abs(size.width - scale_ * pictureSize_.width) > 0.5 + 1e-9)
        scale_ = double(size.width) / pictureSize_.width;
}

std::string Viewer::title() const {
    std::string t = "ostrel \u2014 " + shownName(leafName(files_[index_])) + ", " + std::to_string(index_ + 1) + "/" +
                    std::to_string(files_.size());
    t += ", frame " + std::to_string(frame_ + 1) + "/" + std::to_string(now_.source->frameCount());
    if (playing_) t += " playing";
    t += ", depth " + std::to_string(depth_);
    if (pictureSize_.width > 0)
        t += ", zoom " + std::to_string(static_cast<long>(std::lround(100.0 * viewSize_.width / pictureSize_.width))) +
             "%";
    for (const RowOperation& op : operations_) t += ", " + describe(op);
    if (!damage_.empty()) t += ", damaged: " + damage_;
    if (info_) t += ", info";
    if (!note_.empty()) t += " (" + note_ + ")";
    return t;
}

// What the information overlay says under the file's path.
std::vector<std::string> Viewer::infoLines() const {
    std::vector<std::string> lines;
    lines.push_back(std::string(now_.source->kindName()) + ", " + std::to_string(pictureSize_.width) + " x " +
                    std::to_string(pictureSize_.height) + ", " + std::to_string(now_.source->frameCount()) +
                    (now_.source->frameCount() == 1 ? " frame" : " frames"));
    lines.push_back("frame " + std::to_string(frame_ + 1) + ", delay " + std::to_string(now_.source->delayMilliseconds(frame_)) +
                    " ms");
    lines.push_back("depth " + std::to_string(depth_) + ", shown at " + std::to_string(viewSize_.width) + " x " +
                    std::to_string(viewSize_.height));
    if (!problem_.empty()) lines.push_back(problem_);
    if (!damage_.empty()) lines.push_back("damaged: " + damage_);
    return lines;
}

void Viewer::show() {
    const Placement at = place(viewSize_, window_.size(), scrollX_, scrollY_);
    scrollX_ = at.scrollX;
    scrollY_ = at.scrollY;
    window_.draw(view_, viewSize_, at, background_);
    if (info_)
        window_.drawText(shownName(files_[index_]), infoLines());
    else if (!problem_.empty())
        window_.drawText({}, {problem_});
    window_.present(title());
    note_.clear();
}

void Viewer::scroll(std::int64_t dx, std::int64_t dy) {
    const Placement before = place(viewSize_, window_.size(), scrollX_, scrollY_);
    const Placement after = place(viewSize_, window_.size(), scrollX_ + dx, scrollY_ + dy);
    if (before.scrollX == after.scrollX && before.scrollY == after.scrollY) return;
    scrollX_ = after.scrollX;
    scrollY_ = after.scrollY;
    show();
}

void Viewer::resized(PixelSize size) {
    size = {std::clamp<std::uint32_t>(size.width, 1, MostWindowSide),
            std::clamp<std::uint32_t>(size.height, 1, MostWindowSide)};
    if (size == window_.size()) return;
    std::string problem;
    if (!window_.make(size, problem)) {
        sayProblem(err_, "window", problem);
        return;
    }
    zoomMode_ = ZoomMode::FitIfLarger;
    rebuild();
    show();
}

void Viewer::setFrame(std::size_t k) {
    frame_ = k;
    rebuild();
    show();
}

// The next frame at its time; the one after it is decoded meanwhile.
void Viewer::advancePlayback() {
    std::size_t next = frame_ + 1;
    if (next >= now_.source->frameCount()) {
        ++loopsDone_;
        if (now_.source->loops() != 0 && loopsDone_ >= now_.source->loops()) {
            playing_ = false;
            show();
            return;
        }
        next = 0;
    }
    setFrame(next);
    const Clock::time_point now = Clock::now();
    if (times_)
        std::fprintf(times_, "frame %zu late %.3f ms\n", next,
                     std::chrono::duration<double, std::milli>(now - due_).count());
    due_ += frameDelay(now_.source->delayMilliseconds(next));
    if (due_ < now) due_ = now;  // too late already: no burst to catch up
    const std::size_t ahead = next + 1 < now_.source->frameCount() ? next + 1 : 0;
    (void)frame(ahead);
}

void Viewer::save() {
    const std::vector<std::uint8_t> rgb = window_.pixels();
    const std::string name = saveName(files_[index_]);
    std::string problem = rgb.empty() ? "cannot read the window" : name.empty() ? "no free name to save under" : "";
    std::vector<std::uint8_t> png;
    if (problem.empty()) png = encodePng(rgb, window_.size().width, window_.size().height, problem);
    if (problem.empty()) problem = writeFileWhole(name, png);
    if (!problem.empty()) {
        sayProblem(err_, name.empty() ? "save" : name, problem);
        note_ = "not saved";
        return;
    }
    out_ << "saved " << shownName(name) << std::endl;
}

// The palette of the 256-colour mode faded to black and back, in steps of
// 4/32, holding black a moment.
void Viewer::fade() {
    if (depth_ != 8 || view_.empty()) {
        note_ = "fade: in the 256-colour mode (depth 8) only";
        show();
        return;
    }
    const Placement at = place(viewSize_, window_.size(), scrollX_, scrollY_);
    {
        PaletteFade palette(view_);
        for (int k = 1; k <= 16; ++k) {
            const std::int32_t factor = k <= 8 ? 32 - 4 * k : 4 * (k - 8);
            const std::vector<std::uint8_t> faded = palette.step(factor);
            if (faded.empty()) break;
            window_.draw(faded, viewSize_, at, background_);
            window_.present(title() + ", fade " + std::to_string(factor) + "/32");
            std::this_thread::sleep_for(std::chrono::milliseconds(factor == 0 ? 200 : 30));
        }
    }
    show();
}

void Viewer::takeWaitingEvents() {
    if (!pending_.empty() && pending_.back().kind == WIN16_SCREEN_CLOSED) return;
    WIN16_SCREEN_EVENT event;
    while (Win16NextScreenEvent(0, &event) == 1) {
        pending_.push_back(event);
        if (event.kind == WIN16_SCREEN_CLOSED) break;
    }
}

bool Viewer::escapeTyped() {
    takeWaitingEvents();
    return std::any_of(pending_.begin(), pending_.end(),
                       [](const WIN16_SCREEN_EVENT& e) { return e.kind == WIN16_SCREEN_KEY && e.key == 0x1B; });
}

void Viewer::dropEscapeTyped() {
    // The Escape press that stopped a decode is not also a quit.
    takeWaitingEvents();
    for (auto at = pending_.begin(); at != pending_.end(); ++at)
        if (at->kind == WIN16_SCREEN_KEY && at->key == 0x1B) {
            pending_.erase(at);
            break;
        }
}

int Viewer::nextEvent(int timeoutMs, WIN16_SCREEN_EVENT& event) {
    if (!pending_.empty()) {
        event = pending_.front();
        pending_.pop_front();
        return 1;
    }
    return Win16NextScreenEvent(timeoutMs, &event);
}

void Viewer::act(ViewerAction action) {
    using A = ViewerAction;
    const std::size_t count = files_.size();
    auto goTo = [&](std::size_t index, int direction) {
        if (!openSomeFile(index, direction)) return;
        rebuild();
        show();
    };
    const PixelSize room = window_.size();
    const std::int64_t stepX = std::max<std::uint32_t>(room.width / 8, 1);
    const std::int64_t stepY = std::max<std::uint32_t>(room.height / 8, 1);
    switch (action) {
        case A::NextFile: goTo(index_ + 1 < count ? index_ + 1 : 0, 1); break;
        case A::PreviousFile: goTo(index_ > 0 ? index_ - 1 : count - 1, -1); break;
        case A::FirstFile: goTo(0, 1); break;
        case A::LastFile: goTo(count - 1, -1); break;
        case A::NextFrame:
            playing_ = false;
            setFrame(frame_ + 1 < now_.source->frameCount() ? frame_ + 1 : 0);
            break;
        case A::PreviousFrame:
            playing_ = false;
            setFrame(frame_ > 0 ? frame_ - 1 : now_.source->frameCount() - 1);
            break;
        case A::PlayPause:
            if (!now_.source->animated()) break;
            playing_ = !playing_;
            loopsDone_ = 0;
            // Played to its end, it plays again from the first frame.
            if (playing_ && frame_ + 1 == now_.source->frameCount() && now_.source->loops() != 0) {
                setFrame(0);
            } else {
                show();
            }
            due_ = Clock::now() + frameDelay(now_.source->delayMilliseconds(frame_));
            break;
        case A::ZoomIn:
        case A::ZoomOut:
            if (pictureSize_.width == 0) break;
            scale_ = action == A::ZoomIn ? std::min(scale_ * ZoomStep, largestScale(pictureSize_)) : scale_ / ZoomStep;
            zoomMode_ = ZoomMode::Scale;
            rebuild();
            show();
            break;
        case A::FitWindow:
        case A::ActualSize:
            zoomMode_ = action == A::FitWindow ? ZoomMode::Fit : ZoomMode::Scale;
            scale_ = 1;
            rebuild();
            show();
            break;
        case A::ScrollLeft: scroll(-stepX, 0); break;
        case A::ScrollRight: scroll(stepX, 0); break;
        case A::ScrollUp: scroll(0, -stepY); break;
        case A::ScrollDown: scroll(0, stepY); break;
        case A::NextDepth:
            changeDepth(nextDepth(depth_));
            rebuild();
            show();
            break;
        case A::BrightnessDown:
        case A::BrightnessUp:
        case A::ContrastDown:
        case A::ContrastUp: {
            RowOperation op;
            const bool brightness = action == A::BrightnessDown || action == A::BrightnessUp;
            op.kind = brightness ? RowOperation::Kind::Brightness : RowOperation::Kind::Contrast;
            op.percent = action == A::BrightnessDown || action == A::ContrastDown ? 90 : 110;
            operations_.push_back(op);
            rebuild();
            show();
            break;
        }
        case A::Grey:
        case A::Mosaic:
            operations_.push_back(
                RowOperation{action == A::Grey ? RowOperation::Kind::Grey : RowOperation::Kind::Mosaic});
            rebuild();
            show();
            break;
        case A::AsRead:
            operations_.clear();
            rebuild();
            show();
            break;
        case A::Fade: fade(); break;
        case A::Info:
            info_ = !info_;
            show();
            break;
        case A::Save: save(); break;
        case A::None:
        case A::Escape:
        case A::Quit: break;
    }
}

int Viewer::run() {
    if (const char* path = std::getenv("OSTREL_VIEWER_TIMES"); path && *path) times_ = std::fopen(path, "a");
    if (!openSomeFile(0, 1)) {
        err_ << "ostrel: no picture to show\n";
        return 1;
    }
    std::int32_t desktopWidth = 0, desktopHeight = 0;
    if (!Win16ScreenDesktopSize(&desktopWidth, &desktopHeight)) desktopWidth = desktopHeight = 4096;
    const PixelSize desktop{std::clamp<std::uint32_t>(static_cast<std::uint32_t>(desktopWidth), 1, MostWindowSide),
                            std::clamp<std::uint32_t>(static_cast<std::uint32_t>(desktopHeight), 1, MostWindowSide)};
    const std::shared_ptr<const ShownFrame> kept = frame(0);
    const ShownFrame& first = *kept;
    const PixelSize size = openingSize(first.error.empty() ? PixelSize{first.width, first.height} : PixelSize{640, 480},
                                       desktop);
    std::string problem;
    if (!window_.make(size, problem)) {
        err_ << "ostrel: " << problem << '\n';
        return 1;
    }
    rebuild();
    show();
    due_ = Clock::now() + frameDelay(now_.source->delayMilliseconds(0));

    for (;;) {
        int timeout = -1;
        if (playing_) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(due_ - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        } else if (aheadAt_) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*aheadAt_ - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        }
        WIN16_SCREEN_EVENT event;
        const int got = nextEvent(timeout, event);
        if (got < 0) return 0;
        // A frame due is shown even while events keep coming.
        if (playing_ && Clock::now() >= due_) advancePlayback();
        if (got == 0) {
            // Nothing to do: decoding ahead, a file at a time, events looked at between.
            // Not while playing, whose frames would come late.
            if (!playing_ && aheadAt_ && Clock::now() >= *aheadAt_) aheadAt_ = workAhead();
            continue;
        }
        aheadAt_ = lastEvent_ = Clock::now();
        switch (event.kind) {
            case WIN16_SCREEN_CLOSED: return 0;
            case WIN16_SCREEN_RESIZE:
                resized({static_cast<std::uint32_t>(std::max(event.x, 1)),
                         static_cast<std::uint32_t>(std::max(event.y, 1))});
                break;
            case WIN16_SCREEN_WHEEL:
                // With Control held the wheel zooms, as in browsers: away from the user, in.
                if (event.y != 0 && (GetAsyncKeyState(ControlKey) & 0x8000) != 0)
                    act(event.y < 0 ? ViewerAction::ZoomIn : ViewerAction::ZoomOut);
                else
                    scroll(std::int64_t{event.x} * 48, std::int64_t{event.y} * 48);
                break;
            case WIN16_SCREEN_DRAG: scroll(-std::int64_t{event.x}, -std::int64_t{event.y}); break;
            case WIN16_SCREEN_KEY: {
                const ViewerAction action = viewerAction(event.key, event.character);
                if (action == ViewerAction::Quit || action == ViewerAction::Escape) return 0;
                const Clock::time_point began = Clock::now();
                act(action);
                if (times_) {
                    // The steady clock's time too, for measures from the key's press on the X server.
                    const Clock::time_point done = Clock::now();
                    std::fprintf(times_, "key %d %c %.3f ms at %.3f\n", event.key,
                                 event.character ? event.character : '.',
                                 std::chrono::duration<double, std::milli>(done - began).count(),
                                 std::chrono::duration<double, std::milli>(done.time_since_epoch()).count());
                    std::fflush(times_);
                }
                break;
            }
            default: break;
        }
    }
}

}  // namespace

bool desktopPresent() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

std::vector<std::string> picturesNamed(const std::vector<std::string>& names, std::ostream& err) {
    std::vector<std::string> files;
    for (const std::string& name : names) {
        if (!isFolder(name)) {
            files.push_back(name);
            continue;
        }
        DIR* folder = opendir(name.c_str());
        if (folder == nullptr) {
            sayProblem(err, name, "cannot read the folder");
            continue;
        }
        std::vector<std::string> inside;
        while (dirent* entry = readdir(folder)) {
            const std::string leaf = entry->d_name;
            if (leaf == "." || leaf == "..") continue;
            const std::string path = name == "." ? leaf : (name.back() == '/' ? name : name + "/") + leaf;
            struct stat info;
            if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && looksLikePicture(path))
                inside.push_back(path);
        }
        closedir(folder);
        std::sort(inside.begin(), inside.end());
        files.insert(files.end(), inside.begin(), inside.end());
    }
    return files;
}

int runDesktopViewer(const DesktopViewRequest& request, std::ostream& out, std::ostream& err) {
    // The viewer shows its own window; displays made for decoding stay off the desktop.
    unsetenv("WIN16_SCREEN");
    std::vector<std::string> files = picturesNamed(request.names, err);
    if (files.empty()) {
        err << "ostrel: no picture to show\n";
        return 1;
    }
    if (!Win16OpenScreen("ostrel")) {
        err << "ostrel: --show: " << Win16ScreenProblem() << '\n';
        return 1;
    }
    Win16ResizableScreen(1);
    int status = Viewer(request, std::move(files), out, err).run();
    Win16CloseScreen();
    return status;
}

}  // namespace ostrel
