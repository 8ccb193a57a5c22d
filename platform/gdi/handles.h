// The one table of 16-bit handles behind displays, windows, device contexts
// and GDI objects. Every handle names one slot; the slot knows what kind of
// object it holds, so a handle of the wrong kind resolves to nothing, as an
// unknown one does. Handles are handed out round-robin over the 16-bit range,
// so a freed handle stays stale until the whole range has been used again.
#pragma once

#include <cstdint>
#include <mutex>

namespace win16::gdi {

enum class Kind : uint8_t {
    None,
    Display,
    Window,
    DC,
    Bitmap,
    Palette,
    Brush
};

struct Object {
    virtual ~Object() = default;
    bool stock = false;  // stock objects are never freed
};

class HandleTable {
public:
    // Takes ownership; returns 0 (and deletes obj) when every handle is in use.
    uint16_t add(Kind kind, Object* obj);
    // Frees the slot and its object; unknown handles are ignored.
    void remove(uint16_t handle);

    Kind kindOf(uint16_t handle) const { return slots_[handle].kind; }

    template <class T>
    T* get(uint16_t handle) const {
        const Slot& s = slots_[handle];
        return s.kind == T::kKind ? static_cast<T*>(s.obj) : nullptr;
    }

    // Calls fn(handle, object) for every live object of kind T (removal of
    // the visited handle inside fn is allowed).
    template <class T, class Fn>
    void forEach(Fn fn) {
        for (uint32_t h = 1; h < kSlots; ++h)
            if (slots_[h].kind == T::kKind) fn(static_cast<uint16_t>(h), static_cast<T*>(slots_[h].obj));
    }

private:
    static constexpr uint32_t kSlots = 65536;
    struct Slot {
        Kind kind = Kind::None;
        Object* obj = nullptr;
    };
    Slot slots_[kSlots];
    uint32_t next_ = 1;
};

HandleTable& handles();

// Every entry point holds this lock for its whole run, so that several
// threads (or several displays driven from one) see consistent tables.
std::mutex& gdiLock();

}  // namespace win16::gdi
