// Window classes: RegisterClass, UnregisterClass, GetClassName. A class
// belongs to the module that registered it and serves every instance of
// that module; the system's classes (static controls, dialogs) serve all.
#include <algorithm>
#include <cstring>

#include "kernel/tasks.h"
#include "user/state.h"

namespace win16::user {

// A class of the caller's own module wins over a system class of the same name. An empty module
// marks a system class, so such a match is only remembered while the search goes on.
WindowClass* findClass(State& s, const char* name, HINSTANCE instance) {
    if (name == nullptr) return nullptr;
    const std::string module = kernel::moduleKey(instance);
    WindowClass* system = nullptr;
    for (WindowClass& c : s.classes) {
        if (!kernel::sameName(c.name.c_str(), name)) continue;
        if (!c.module.empty() && c.module == module) return &c;
        if (c.module.empty()) system = &c;
    }
    return system;
}

// The test for an empty module keeps the system's classes in place even when the key passed in is
// empty.
void forgetClasses(State& s, const std::string& module) {
    std::erase_if(s.classes, [&](const WindowClass& c) { return !c.module.empty() && c.module == module; });
}

}  // namespace win16::user

using namespace win16::user;

extern "C" {

uint16_t RegisterClass(const WNDCLASS* wc) {
    // IS_INTRESOURCE must come before the first character is read: such a value is a number, not
    // an address.
    if (wc == nullptr || wc->lpfnWndProc == nullptr || wc->lpszClassName == nullptr ||
        IS_INTRESOURCE(wc->lpszClassName) || wc->lpszClassName[0] == '\0' || wc->cbClsExtra < 0 || wc->cbWndExtra < 0)
        return 0;
    const std::string module = win16::kernel::moduleKey(wc->hInstance);
    // A class stored with an empty module would count as a system class and serve every program.
    if (module.empty()) return 0;
    State& s = state();
    Hold hold(s.lock);
    // Names clash only within one module, so a program may register a system class's name, and
    // findClass then prefers the program's.
    for (const WindowClass& c : s.classes)
        if (c.module == module && win16::kernel::sameName(c.name.c_str(), wc->lpszClassName)) return 0;
    if (s.classes.size() >= kMaxClasses) return 0;
    WindowClass c;
    c.name = wc->lpszClassName;
    c.module = module;
    c.atom = s.nextAtom++;
    if (s.nextAtom < 0xC000) s.nextAtom = 0xC000;
    c.style = wc->style;
    c.proc = wc->lpfnWndProc;
    c.instance = wc->hInstance;
    c.icon = wc->hIcon;
    c.cursor = wc->hCursor;
    c.background = wc->hbrBackground;
    s.classes.push_back(c);
    return c.atom;
}

BOOL16 UnregisterClass(const char* className, HINSTANCE instance) {
    const std::string module = win16::kernel::moduleKey(instance);
    if (module.empty() || className == nullptr || IS_INTRESOURCE(className)) return 0;
    State& s = state();
    Hold hold(s.lock);
    auto it = std::find_if(s.classes.begin(), s.classes.end(), [&](const WindowClass& c) {
        return c.module == module && win16::kernel::sameName(c.name.c_str(), className);
    });
    if (it == s.classes.end()) return 0;
    // Windows refer to their class by atom, so a class stays while one window still carries its
    // atom.
    for (const auto& [h, w] : s.windows)
        if (w.atom == it->atom) return 0;  // still in use
    s.classes.erase(it);
    return 1;
}

int16_t GetClassName(HWND wnd, char* buffer, int16_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    State& s = state();
    Hold hold(s.lock);
    Window* w = windowOf(s, wnd);
    if (w == nullptr) return 0;
    for (const WindowClass& c : s.classes) {
        if (c.atom != w->atom) continue;
        // One byte is kept for the terminator: "BUTTON" with size 5 gives "BUTT" and returns 4.
        const size_t n = std::min<size_t>(c.name.size(), static_cast<size_t>(size) - 1);
        std::memcpy(buffer, c.name.data(), n);
        buffer[n] = '\0';
        return static_cast<int16_t>(n);
    }
    buffer[0] = '\0';
    return 0;
}

}  // extern "C"
