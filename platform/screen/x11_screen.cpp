// The desktop screen on X11 (Xlib): one window that mirrors one stand-in
// display, and the keys pressed in it.
//
// One thread of the module's own owns the connection to the X server: it
// takes the rows drawn on the display since its last look, between drawing
// calls so that they never wait long for the GDI lock, turns them into
// the desktop's pixels, sends them, and feeds key presses and releases to
// the stand-in's keyboard. It looks at most fifty times a second, so a
// decode pays for little more than one copy of each row it draws. Host
// calls hand their work to that thread and wait for it. A program driven
// by the window (the desktop viewer) takes its keys, sizes, wheel and drag
// moves as events from a queue, waiting on a condition without polling.
#include <win16/keyboard.h>
#include <win16/screen.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "messages/shown_text.h"
#include "screen/key_codes.h"
#include "screen/module.h"
#include "screen/row_painter.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRefreshPeriod = std::chrono::milliseconds(20);
constexpr auto kMapWait = std::chrono::seconds(2);
// Rows copied under one hold of the GDI lock, some tens of microseconds: a
// drawing call that comes meanwhile waits for one row only (the take gives
// way to it), and a few holds a look keep the lock's traffic small.
constexpr int32_t kBytesPerTake = 256 * 1024;
// Events not yet taken; a program that never takes them loses the oldest.
constexpr size_t kMostEvents = 512;

int ignoreXError(::Display*, XErrorEvent*) { return 0; }

int lostDesktop(::Display*) {
    std::fflush(nullptr);
    static const char text[] = "win16 screen: the connection to the desktop was lost\n";
    (void)!write(2, text, sizeof text - 1);
    _exit(1);
}

class Screen {
public:
    // A program that ends without closing the screen still ends cleanly.
    ~Screen() { disconnect(); }
    bool connect(const char* title, void (*closed)(), std::string& problem);
    bool show(uint16_t display, bool wait);
    void flush() {
        call([this] { bringUpToDate(); });
    }
    void release(uint16_t display);
    int waitKey(int32_t timeoutMs);
    int nextEvent(int32_t timeoutMs, WIN16_SCREEN_EVENT& out);
    void setTitle(const std::string& title);
    void setResizable(bool on);
    bool desktopSize(int32_t& width, int32_t& height) const;
    bool closed() const { return closed_.load(std::memory_order_acquire); }
    void disconnect();

private:
    // --- on the screen thread ---
    void run();
    void handle(XEvent& event);
    void keyEvent(const XKeyEvent& key, bool down);
    void pointerEvent(const XEvent& event);
    void configured(const XConfigureEvent& event);
    // Queues an event for nextEvent; a resize or drag right after another
    // of its kind replaces or adds to it.
    void queueEvent(const WIN16_SCREEN_EVENT& event);
    void nameWindow();
    void exposed(const XExposeEvent& area);
    void releaseHeldKeys();
    void userClosed(bool windowLeft);
    bool makeWindow(int32_t width, int32_t height);
    void refresh();
    void putRows(int32_t top, int32_t bottom);
    void bringUpToDate();
    void dropDisplay();

    // Runs `job` on the screen thread and waits for it.
    void call(std::function<void()> job);
    // Hands `job` to the screen thread; the number to wait for, 0 when it ended.
    uint64_t post(std::function<void()> job);
    void wake() const;

    ::Display* x_ = nullptr;
    int eventFd_ = -1;
    std::thread thread_;
    std::string title_;
    void (*onClosed_)() = nullptr;

    // Jobs from host threads, and what waiters look at.
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    uint64_t jobsDone_ = 0, jobsQueued_ = 0;
    bool stop_ = false;     // asked to end
    bool running_ = false;  // the thread takes jobs
    uint64_t keyPresses_ = 0;
    int lastKey_ = 0;
    std::deque<WIN16_SCREEN_EVENT> events_;
    std::atomic<int32_t> desktopWidth_{0}, desktopHeight_{0};
    std::atomic<bool> closed_{false};

    // Owned by the screen thread.
    Window window_ = 0;
    Atom deleteWindow_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    bool mapped_ = false;
    bool resizable_ = false;
    int32_t windowWidth_ = 0, windowHeight_ = 0;  // as the desktop last said
    bool dragging_ = false;
    int dragX_ = 0, dragY_ = 0;
    win16::screen::RowPainter painter_;
    uint16_t display_ = 0;
    WIN16_DISPLAY_LAYOUT layout_{};
    bool colourKnown_ = false;
    std::vector<uint8_t> copy_;  // the rows as the window has them, in the display's format
    std::vector<uint8_t> changedRows_;
    bool paintAll_ = false;         // the window has another picture: paint every row
    std::vector<uint32_t> line_;
    std::bitset<256> held_;
    Clock::time_point nextRefresh_{};
};

bool Screen::connect(const char* title, void (*closed)(), std::string& problem) {
    if (x_ != nullptr) return true;
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        problem = "no desktop to show the window on (DISPLAY is not set)";
        return false;
    }
    x_ = XOpenDisplay(name);
    if (x_ == nullptr) {
        problem = "no desktop to show the window on (cannot open the X display " + win16::quotedText(name) + ")";
        return false;
    }
    Visual* visual = DefaultVisual(x_, DefaultScreen(x_));
    if (visual->c_class != TrueColor || DefaultDepth(x_, DefaultScreen(x_)) < 15) {
        XCloseDisplay(x_);
        x_ = nullptr;
        problem = "the desktop " + win16::quotedText(name) + " shows no true colour";
        return false;
    }
    painter_.setMasks(visual->red_mask, visual->green_mask, visual->blue_mask);
    desktopWidth_.store(DisplayWidth(x_, DefaultScreen(x_)));
    desktopHeight_.store(DisplayHeight(x_, DefaultScreen(x_)));
    XSetErrorHandler(ignoreXError);
    XSetIOErrorHandler(lostDesktop);
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(x_, True, &detectable);  // a held key repeats presses only
    eventFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (eventFd_ < 0) {
        XCloseDisplay(x_);
        x_ = nullptr;
        problem = "cannot start the screen's thread";
        return false;
    }
    title_ = title;
    onClosed_ = closed;
    closed_.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = false;
        running_ = true;
        events_.clear();
    }
    resizable_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Screen::disconnect() {
    if (x_ == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake();
    thread_.join();
    close(eventFd_);
    eventFd_ = -1;
    x_ = nullptr;
}

void Screen::wake() const {
    const uint64_t one = 1;
    (void)!write(eventFd_, &one, sizeof one);
}

uint64_t Screen::post(std::function<void()> job) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!running_) return 0;
    jobs_.push_back(std::move(job));
    wake();
    return ++jobsQueued_;
}

void Screen::call(std::function<void()> job) {
    const uint64_t mine = post(std::move(job));
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return jobsDone_ >= mine || !running_; });
}

bool Screen::show(uint16_t display, bool wait) {
    auto shown = std::make_shared<bool>(false);
    auto job = [this, display, shown] {
        if (closed()) return;
        WIN16_DISPLAY_LAYOUT layout;
        const XImage* before = image_;
        if (!Win16DisplayLayout(display, &layout) || !makeWindow(layout.width, layout.height)) return;
        dropDisplay();
        // The window still holds what copy_ says in a display of the same
        // true-colour format: only the rows that differ need painting again.
        const bool sameFormat = image_ == before && layout.bitsPerPixel > 8 &&
                                layout.bitsPerPixel == layout_.bitsPerPixel && layout.width == layout_.width &&
                                layout.height == layout_.height && layout.stride == layout_.stride;
        layout_ = layout;
        display_ = display;
        colourKnown_ = false;
        const size_t bytes = static_cast<size_t>(layout.stride) * static_cast<size_t>(layout.height);
        if (!sameFormat) copy_.assign(bytes, 0);
        paintAll_ = !sameFormat;
        changedRows_.assign(static_cast<size_t>(layout.height), 0);
        line_.assign(static_cast<size_t>(layout.width), 0);
        Win16TrackDisplay(display, 1);  // every row counts as drawn on: the first look takes them all
        nextRefresh_ = Clock::now();
        *shown = true;
    };
    if (!wait) return post(job) != 0;
    call(job);
    return *shown;
}

void Screen::release(uint16_t display) {
    call([&] {
        if (display != display_) return;
        bringUpToDate();
        dropDisplay();
    });
}

int Screen::waitKey(int32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    const uint64_t before = keyPresses_;
    auto done = [&] { return keyPresses_ != before || closed() || !running_; };
    if (timeoutMs < 0)
        changed_.wait(hold, done);
    else if (!changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), done))
        return 0;
    if (keyPresses_ != before) return lastKey_;
    return -1;
}

int Screen::nextEvent(int32_t timeoutMs, WIN16_SCREEN_EVENT& out) {
    std::unique_lock<std::mutex> hold(lock_);
    auto ready = [&] { return !events_.empty() || closed() || !running_; };
    if (timeoutMs < 0)
        changed_.wait(hold, ready);
    else if (!changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready))
        return 0;
    if (!events_.empty()) {
        out = events_.front();
        events_.pop_front();
        return 1;
    }
    if (closed()) {
        out = WIN16_SCREEN_EVENT{WIN16_SCREEN_CLOSED, 0, 0, 0, 0};
        return 1;
    }
    return -1;
}

void Screen::setTitle(const std::string& title) {
    call([this, title] {
        title_ = title;
        nameWindow();
    });
}

void Screen::setResizable(bool on) {
    call([this, on] { resizable_ = on; });
}

bool Screen::desktopSize(int32_t& width, int32_t& height) const {
    width = desktopWidth_.load();
    height = desktopHeight_.load();
    return width > 0 && height > 0;
}

// --- the screen thread ---

void Screen::run() {
    for (;;) {
        // The wake-up is taken before the jobs, so none queued after it is missed.
        uint64_t counter = 0;
        (void)!read(eventFd_, &counter, sizeof counter);
        std::deque<std::function<void()>> jobs;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stop_) break;
            jobs.swap(jobs_);
        }
        for (auto& job : jobs) {
            job();
            std::lock_guard<std::mutex> hold(lock_);
            ++jobsDone_;
            changed_.notify_all();
        }
        while (XPending(x_) > 0) {
            XEvent event;
            XNextEvent(x_, &event);
            handle(event);
        }
        if (display_ != 0 && Clock::now() >= nextRefresh_) {
            refresh();
            nextRefresh_ = Clock::now() + kRefreshPeriod;
        }
        XFlush(x_);

        int timeout = -1;
        if (display_ != 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextRefresh_ - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, 1000));
        }
        pollfd fds[2] = {{ConnectionNumber(x_), POLLIN, 0}, {eventFd_, POLLIN, 0}};
        poll(fds, 2, timeout);
    }
    dropDisplay();
    releaseHeldKeys();
    if (image_ != nullptr) XDestroyImage(image_);
    image_ = nullptr;
    if (gc_ != nullptr) XFreeGC(x_, gc_);
    gc_ = nullptr;
    if (window_ != 0) XDestroyWindow(x_, window_);
    window_ = 0;
    XCloseDisplay(x_);
    std::lock_guard<std::mutex> hold(lock_);
    running_ = false;  // jobs still queued are dropped; their callers stop waiting
    jobs_.clear();
    changed_.notify_all();
}

void Screen::handle(XEvent& event) {
    switch (event.type) {
        case KeyPress: keyEvent(event.xkey, true); break;
        case KeyRelease: keyEvent(event.xkey, false); break;
        case ButtonPress:
        case ButtonRelease:
        case MotionNotify: pointerEvent(event); break;
        case ConfigureNotify:
            if (event.xconfigure.window == window_) configured(event.xconfigure);
            break;
        case FocusOut: releaseHeldKeys(); break;
        case MapNotify:
            if (event.xmap.window == window_) mapped_ = true;
            break;
        case Expose:
            if (image_ != nullptr && event.xexpose.window == window_) exposed(event.xexpose);
            break;
        case ClientMessage:
            if (event.xclient.window == window_ && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow_)
                userClosed(true);
            break;
        case DestroyNotify:  // destroyed by another client: closed all the same
            if (event.xdestroywindow.window == window_) userClosed(false);
            break;
        default: break;
    }
}

// Draws again what the desktop uncovered; a window made larger than the
// display (by a window manager) shows black beyond it.
void Screen::exposed(const XExposeEvent& area) {
    const int x0 = std::clamp(area.x, 0, image_->width), y0 = std::clamp(area.y, 0, image_->height);
    const int x1 = std::clamp(area.x + area.width, x0, image_->width);
    const int y1 = std::clamp(area.y + area.height, y0, image_->height);
    if (x0 < x1 && y0 < y1)
        XPutImage(x_, window_, gc_, image_, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
                  static_cast<unsigned>(y1 - y0));
}

void Screen::keyEvent(const XKeyEvent& key, bool down) {
    XKeyEvent copy = key;
    const uint8_t vk = win16::screen::virtualKey(XLookupKeysym(&copy, 0));
    char typed[8] = {};
    KeySym symbol = 0;
    const int length = down ? XLookupString(&copy, typed, sizeof typed, &symbol, nullptr) : 0;
    // Only plain printable characters: "+" and "N" are keys of their own to the viewer.
    const char character = length == 1 && typed[0] > 0x20 && typed[0] < 0x7F ? typed[0] : 0;
    if (vk == 0 && character == 0) return;
    if (!down) {
        Win16ReleaseKey(vk);
        held_.reset(vk);
        return;
    }
    // The event is queued before the keyboard holds the key: a decode that
    // the press stops finds its event there already, to be taken back.
    queueEvent(WIN16_SCREEN_EVENT{WIN16_SCREEN_KEY, vk, character, 0, 0});
    if (vk == 0) return;
    Win16PressKey(vk);
    held_.set(vk);
    std::lock_guard<std::mutex> hold(lock_);
    ++keyPresses_;
    lastKey_ = vk;
    changed_.notify_all();
}

void Screen::pointerEvent(const XEvent& event) {
    if (event.type == ButtonPress) {
        const unsigned button = event.xbutton.button;
        if (button == Button1) {
            dragging_ = true;
            dragX_ = event.xbutton.x;
            dragY_ = event.xbutton.y;
        } else if (button >= Button4 && button <= 7) {
            const int32_t step = button == Button4 || button == 6 ? -1 : 1;
            const bool sideways = button >= 6;
            queueEvent(WIN16_SCREEN_EVENT{WIN16_SCREEN_WHEEL, 0, 0, sideways ? step : 0, sideways ? 0 : step});
        }
    } else if (event.type == ButtonRelease) {
        if (event.xbutton.button == Button1) dragging_ = false;
    } else if (dragging_ && (event.xmotion.state & Button1Mask)) {
        const int32_t dx = event.xmotion.x - dragX_, dy = event.xmotion.y - dragY_;
        dragX_ = event.xmotion.x;
        dragY_ = event.xmotion.y;
        if (dx != 0 || dy != 0) queueEvent(WIN16_SCREEN_EVENT{WIN16_SCREEN_DRAG, 0, 0, dx, dy});
    }
}

void Screen::configured(const XConfigureEvent& event) {
    if (event.width == windowWidth_ && event.height == windowHeight_) return;
    windowWidth_ = event.width;
    windowHeight_ = event.height;
    queueEvent(WIN16_SCREEN_EVENT{WIN16_SCREEN_RESIZE, 0, 0, event.width, event.height});
}

void Screen::queueEvent(const WIN16_SCREEN_EVENT& event) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!events_.empty() && events_.back().kind == event.kind) {
        WIN16_SCREEN_EVENT& last = events_.back();
        if (event.kind == WIN16_SCREEN_RESIZE) {
            last = event;
            return;
        }
        if (event.kind == WIN16_SCREEN_DRAG) {
            last.x += event.x;
            last.y += event.y;
            return;
        }
    }
    if (events_.size() >= kMostEvents) events_.pop_front();
    events_.push_back(event);
    changed_.notify_all();
}

// WM_NAME and _NET_WM_NAME both in UTF-8, so that any desktop shows the title whole.
void Screen::nameWindow() {
    if (window_ == 0) return;
    const Atom utf8 = XInternAtom(x_, "UTF8_STRING", False);
    const auto* text = reinterpret_cast<const unsigned char*>(title_.c_str());
    const int length = static_cast<int>(title_.size());
    XChangeProperty(x_, window_, XA_WM_NAME, utf8, 8, PropModeReplace, text, length);
    XChangeProperty(x_, window_, XInternAtom(x_, "_NET_WM_NAME", False), utf8, 8, PropModeReplace, text, length);
}

// Keys let go of outside the window would otherwise stay down.
void Screen::releaseHeldKeys() {
    for (int vk = 0; vk < 256; ++vk)
        if (held_.test(static_cast<size_t>(vk))) Win16ReleaseKey(static_cast<uint8_t>(vk));
    held_.reset();
}

void Screen::userClosed(bool windowLeft) {
    dropDisplay();
    releaseHeldKeys();
    if (windowLeft) XDestroyWindow(x_, window_);
    window_ = 0;
    mapped_ = false;
    closed_.store(true, std::memory_order_release);
    queueEvent(WIN16_SCREEN_EVENT{WIN16_SCREEN_CLOSED, 0, 0, 0, 0});
    if (onClosed_ != nullptr) onClosed_();
}

bool Screen::makeWindow(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    const int screen = DefaultScreen(x_);
    if (window_ == 0) {
        window_ = XCreateSimpleWindow(x_, RootWindow(x_, screen), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, BlackPixel(x_, screen), BlackPixel(x_, screen));
        XSelectInput(x_, window_,
                     KeyPressMask | KeyReleaseMask | ExposureMask | StructureNotifyMask | FocusChangeMask |
                         ButtonPressMask | ButtonReleaseMask | Button1MotionMask);
        deleteWindow_ = XInternAtom(x_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(x_, window_, &deleteWindow_, 1);
        nameWindow();
        XClassHint hint{const_cast<char*>(title_.c_str()), const_cast<char*>("Win16Screen")};
        XSetClassHint(x_, window_, &hint);
        gc_ = XCreateGC(x_, window_, 0, nullptr);
        windowWidth_ = width;
        windowHeight_ = height;
    } else if (!resizable_ && (image_ == nullptr || image_->width != width || image_->height != height)) {
        XResizeWindow(x_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        windowWidth_ = width;
        windowHeight_ = height;
    }
    // The window keeps the display's size, unless the user may size it.
    XSizeHints size{};
    size.flags = PMinSize | PMaxSize;
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
    if (resizable_) {
        size.flags = PMinSize;
        size.min_width = size.min_height = 1;
    }
    XSetWMNormalHints(x_, window_, &size);

    if (image_ == nullptr || image_->width != width || image_->height != height) {
        if (image_ != nullptr) XDestroyImage(image_);
        image_ = XCreateImage(x_, DefaultVisual(x_, screen), static_cast<unsigned>(DefaultDepth(x_, screen)), ZPixmap,
                              0, nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (image_ == nullptr) return false;
        image_->data = static_cast<char*>(
            std::calloc(static_cast<size_t>(image_->bytes_per_line), static_cast<size_t>(height)));
        if (image_->data == nullptr) {
            XDestroyImage(image_);
            image_ = nullptr;
            return false;
        }
    }
    if (!mapped_) XMapWindow(x_, window_);
    return true;
}

void Screen::refresh() {
    WIN16_DISPLAY_LAYOUT now;
    if (display_ == 0 || image_ == nullptr || !Win16DisplayLayout(display_, &now)) return;
    const int32_t height = layout_.height;
    bool all = false;
    if (!colourKnown_ || now.colourVersion != layout_.colourVersion) {
        RGBQUAD colours[256];
        if (layout_.bitsPerPixel <= 8 && Win16DisplayColours(display_, colours))
            painter_.setColours(colours, layout_.bitsPerPixel == 4 ? 16 : 256);
        layout_.colourVersion = now.colourVersion;
        all = colourKnown_;  // new colours change every pixel already copied
        colourKnown_ = true;
    }
    const int32_t perTake = std::max<int32_t>(1, kBytesPerTake / std::max<int32_t>(layout_.stride, 1));
    for (int32_t y = 0; y >= 0 && y < height;)
        y = Win16TakeDisplayRows(display_, y, perTake, copy_.data(), static_cast<uint32_t>(copy_.size()),
                                 changedRows_.data());
    // Rows drawn again as they were are not taken: they cost the desktop nothing.
    if (all || paintAll_) std::fill(changedRows_.begin(), changedRows_.end(), 1);
    paintAll_ = false;

    for (int32_t y = 0; y < height;) {
        if (!changedRows_[static_cast<size_t>(y)]) {
            ++y;
            continue;
        }
        int32_t end = y;
        while (end < height && changedRows_[static_cast<size_t>(end)]) changedRows_[static_cast<size_t>(end++)] = 0;
        putRows(y, end);
        y = end;
    }
}

void Screen::putRows(int32_t top, int32_t bottom) {
    const int32_t width = std::min<int32_t>(layout_.width, image_->width);
    bottom = std::min<int32_t>(bottom, image_->height);
    const bool direct = image_->bits_per_pixel == 32 && image_->byte_order == LSBFirst;
    for (int32_t y = top; y < bottom; ++y) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(layout_.stride);
        const uint8_t* row = copy_.data() + at;
        painter_.paint(row, layout_.bitsPerPixel, width, line_.data());
        if (direct) {
            std::memcpy(image_->data + static_cast<size_t>(y) * static_cast<size_t>(image_->bytes_per_line),
                        line_.data(), static_cast<size_t>(width) * 4);
        } else {
            for (int32_t x = 0; x < width; ++x) XPutPixel(image_, x, y, line_[static_cast<size_t>(x)]);
        }
    }
    if (top < bottom && window_ != 0)
        XPutImage(x_, window_, gc_, image_, 0, top, 0, top, static_cast<unsigned>(width),
                  static_cast<unsigned>(bottom - top));
}

void Screen::bringUpToDate() {
    // Rows put on a window not yet on the desktop are lost: then it is put whole.
    const bool wasMapped = mapped_;
    refresh();
    if (window_ == 0 || image_ == nullptr) return;
    // What is drawn before the window is on the desktop is lost: wait for it.
    const auto giveUp = Clock::now() + kMapWait;
    while (window_ != 0 && !mapped_ && Clock::now() < giveUp) {
        XEvent event;
        if (XPending(x_) > 0) {
            XNextEvent(x_, &event);
            handle(event);
            continue;
        }
        pollfd fd{ConnectionNumber(x_), POLLIN, 0};
        poll(&fd, 1, 50);
    }
    if (window_ == 0) return;  // closed meanwhile
    if (!wasMapped)
        XPutImage(x_, window_, gc_, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                  static_cast<unsigned>(image_->height));
    XSync(x_, False);
}

void Screen::dropDisplay() {
    if (display_ == 0) return;
    Win16TrackDisplay(display_, 0);
    display_ = 0;
}

Screen& screen() {
    static Screen s;
    return s;
}

}  // namespace

namespace {

bool moduleConnect(const char* title, void (*closed)(), char* problem, size_t size) {
    std::string why;
    if (screen().connect(title, closed, why)) return true;
    std::snprintf(problem, size, "%s", why.c_str());
    return false;
}
bool moduleShow(uint16_t display, bool wait) { return screen().show(display, wait); }
void moduleFlush() { screen().flush(); }
void moduleRelease(uint16_t display) { screen().release(display); }
int moduleWaitKey(int32_t timeoutMs) { return screen().waitKey(timeoutMs); }
bool moduleClosed() { return screen().closed(); }
void moduleDisconnect() { screen().disconnect(); }

int moduleNextEvent(int32_t timeoutMs, WIN16_SCREEN_EVENT* out) { return screen().nextEvent(timeoutMs, *out); }
void moduleSetTitle(const char* title) { screen().setTitle(title); }
void moduleSetResizable(bool on) { screen().setResizable(on); }
bool moduleDesktopSize(int32_t* width, int32_t* height) { return screen().desktopSize(*width, *height); }

const win16::screen::Module kModule = {win16::screen::kModuleVersion,
                                       moduleConnect,
                                       moduleShow,
                                       moduleFlush,
                                       moduleRelease,
                                       moduleWaitKey,
                                       moduleClosed,
                                       moduleDisconnect,
                                       moduleNextEvent,
                                       moduleSetTitle,
                                       moduleSetResizable,
                                       moduleDesktopSize};

}  // namespace

extern "C" __attribute__((visibility("default"))) const win16::screen::Module* win16ScreenModule() { return &kModule; }
