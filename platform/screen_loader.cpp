// The desktop screen's host calls: they load the screen module
// (libwin16_screen.so, beside this library) the first time a host asks for
// a screen, and pace drawing on the shown display. Until then nothing here
// runs but a check of one flag.
#include <win16/screen.h>

#include <dlfcn.h>
#include <errno.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "messages/settings.h"
#include "screen/module.h"
#include "screen_pace.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Loader {
    std::mutex lock;  // never held while drawing calls wait on it
    bool tried = false;
    const win16::screen::Module* module = nullptr;
    bool connected = false;
    std::string problem;
    uint16_t shown = 0;
};

Loader& loader() {
    static Loader l;
    return l;
}

// Read by every paced drawing call without the loader's lock.
std::atomic<const win16::screen::Module*> connectedModule{nullptr};
std::atomic<uint32_t> drawsPerSecond{0};
std::atomic<void (*)()> closedHandler{nullptr};

void windowClosed() {
    if (void (*handler)() = closedHandler.load(std::memory_order_acquire)) handler();
}

std::mutex& paceLock() {
    static std::mutex m;
    return m;
}
Clock::time_point nextDraw;  // under paceLock

// The module lies beside this library, whatever the working directory.
std::string modulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Win16OpenScreen), &info) == 0 || info.dli_fname == nullptr)
        return "libwin16_screen.so";
    std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "libwin16_screen.so";
}

const win16::screen::Module* loadModule(std::string& problem) {
    const std::string path = modulePath();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        problem = "the screen module cannot be loaded (" + std::string(why ? why : path) + ")";
        return nullptr;
    }
    auto entry = reinterpret_cast<Win16ScreenModuleEntry>(dlsym(library, "win16ScreenModule"));
    const win16::screen::Module* module = entry ? entry() : nullptr;
    if (module == nullptr || module->version != win16::screen::kModuleVersion) {
        problem = "the screen module " + path + " does not fit this libwin16.so";
        return nullptr;
    }
    return module;  // stays loaded: its thread may outlive any one screen
}

// Without `wait` the window is made on the screen's thread while the caller
// goes on: a display may be created under USER's lock, which that thread
// takes to hand on key presses.
bool showDisplay(uint16_t display, bool wait) {
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    WIN16_DISPLAY_LAYOUT layout;
    if (!l.connected || !Win16DisplayLayout(display, &layout)) return false;
    // The module lets go of the display shown before by itself.
    l.shown = 0;
    if (!l.module->show(display, wait)) return false;
    l.shown = display;
    return true;
}

bool screenWanted() {
    const char* value = std::getenv("WIN16_SCREEN");
    if (value == nullptr || *value == '\0' || std::strcmp(value, "0") == 0) return false;
    if (std::strcmp(value, "1") == 0) return true;
    win16::sayRefusedSetting("WIN16_SCREEN=", value, "1 (show the displays on the desktop) or 0",
                             "the displays are not shown");
    return false;
}

}  // namespace

namespace win16::screen {

void paceDraw() {
    const uint32_t rate = drawsPerSecond.load(std::memory_order_relaxed);
    if (rate == 0) return;
    const Module* module = connectedModule.load(std::memory_order_acquire);
    if (module == nullptr || module->closed()) return;
    const auto step = std::chrono::nanoseconds(1'000'000'000 / rate);
    Clock::time_point slot;
    {
        std::lock_guard<std::mutex> hold(paceLock());
        slot = std::max(nextDraw, Clock::now());
        nextDraw = slot + step;
    }
    std::this_thread::sleep_until(slot);
}

void displayCreated(uint16_t display) {
    static const bool wanted = screenWanted();
    if (!wanted) return;
    if (!Win16OpenScreen(program_invocation_short_name)) {
        static std::once_flag told;
        std::call_once(told, [] { std::fprintf(stderr, "win16: WIN16_SCREEN=1: %s\n", Win16ScreenProblem()); });
        return;
    }
    showDisplay(display, false);
}

void whenClosed(void (*handler)()) { closedHandler.store(handler, std::memory_order_release); }

void displayGoing(uint16_t display) {
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    if (!l.connected || l.shown != display || display == 0) return;
    l.module->release(display);
    l.shown = 0;
}

}  // namespace win16::screen

extern "C" {

int Win16OpenScreen(const char* title) {
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    if (l.connected) return 1;
    if (!l.tried) {
        l.tried = true;
        l.module = loadModule(l.problem);
    }
    if (l.module == nullptr) return 0;
    char problem[256] = "";
    if (!l.module->connect(title ? title : "win16", windowClosed, problem, sizeof problem)) {
        l.problem = problem;
        return 0;
    }
    l.problem.clear();
    l.connected = true;
    connectedModule.store(l.module, std::memory_order_release);
    return 1;
}

const char* Win16ScreenProblem(void) {
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    // The text lives as long as the loader; the next failure replaces it.
    static thread_local std::string copy;
    copy = l.problem;
    return copy.c_str();
}

int Win16ShowDisplay(uint16_t display) { return showDisplay(display, true) ? 1 : 0; }

void Win16PaceScreen(uint32_t rate) { drawsPerSecond.store(rate, std::memory_order_relaxed); }

void Win16FlushScreen(void) {
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    if (l.connected) l.module->flush();
}

int Win16ScreenClosed(void) {
    const win16::screen::Module* module = connectedModule.load(std::memory_order_acquire);
    return module != nullptr && module->closed() ? 1 : 0;
}

int Win16WaitScreenKey(int32_t timeoutMs) {
    // Not under the loader's lock: the wait may be long, and other calls go on.
    const win16::screen::Module* module = connectedModule.load(std::memory_order_acquire);
    return module == nullptr ? -1 : module->waitKey(timeoutMs);
}

int Win16NextScreenEvent(int32_t timeoutMs, WIN16_SCREEN_EVENT* out) {
    // Not under the loader's lock, as the key wait.
    const win16::screen::Module* module = connectedModule.load(std::memory_order_acquire);
    if (module == nullptr || out == nullptr) return -1;
    return module->nextEvent(timeoutMs, out);
}

void Win16SetScreenTitle(const char* title) {
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    if (l.connected && title != nullptr) l.module->setTitle(title);
}

void Win16ResizableScreen(int on) {
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    if (l.connected) l.module->setResizable(on != 0);
}

void Win16ReleaseScreen(void) {
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    if (!l.connected || l.shown == 0) return;
    l.module->release(l.shown);
    l.shown = 0;
}

int Win16ScreenDesktopSize(int32_t* width, int32_t* height) {
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    if (!l.connected || width == nullptr || height == nullptr) return 0;
    return l.module->desktopSize(width, height) ? 1 : 0;
}

void Win16CloseScreen(void) {
    Loader& l = loader();
    std::lock_guard<std::mutex> hold(l.lock);
    if (!l.connected) return;
    if (l.shown != 0) l.module->release(l.shown);
    l.shown = 0;
    connectedModule.store(nullptr, std::memory_order_release);
    l.module->disconnect();
    l.connected = false;
}

}  // extern "C"
