#include "gdi/handles.h"

namespace win16::gdi {

uint16_t HandleTable::add(Kind kind, Object* obj) {
    for (uint32_t tried = 0; tried < kSlots; ++tried) {
        uint32_t h = next_;
        next_ = next_ + 1 < kSlots ? next_ + 1 : 1;
        if (slots_[h].kind == Kind::None) {
            slots_[h] = Slot{kind, obj};
            return static_cast<uint16_t>(h);
        }
    }
    delete obj;
    return 0;
}

void HandleTable::remove(uint16_t handle) {
    Slot& s = slots_[handle];
    if (handle == 0 || s.kind == Kind::None) return;
    delete s.obj;
    s = Slot{};
}

HandleTable& handles() {
    // Allocated once and never freed: handles may be used until the very end
    // of the process, from destructors of other libraries included.
    static HandleTable* table = new HandleTable();
    return *table;
}

std::mutex& gdiLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}

}  // namespace win16::gdi
