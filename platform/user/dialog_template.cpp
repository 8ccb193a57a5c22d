/*
 * Turns the packed bytes of a dialog template into a DialogTemplate that owns its strings. One
 * Reader walks the data from front to back, first the header and then each control, so the order
 * of the reads is the format itself. A read past the end marks the Reader as failed and yields
 * zeros from then on, which lets the parser check once at the end. The caller's result is assigned
 * only after that check.
 */
#include "user/dialog_template.h"

#include <utility>

namespace win16::user {
namespace {

constexpr uint32_t kDsSetFont = 0x0040;

// "#n": a name that is a number.
std::string numbered(unsigned n) {
    std::string s(1, '#');
    s.append(std::to_string(n));
    return s;
}

class Reader {
public:
    Reader(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }

    uint8_t byte() {
        if (!need(1)) return 0;
        return data_[pos_++];
    }
    // Low byte first: 34 12 gives 0x1234. The low byte has its own statement because the order of
    // two reads within one expression is not fixed.
    uint16_t word() {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | (byte() << 8));
    }
    uint32_t dword() {
        const uint32_t low = word();
        return low | (static_cast<uint32_t>(word()) << 16);
    }
    std::string string() {
        std::string s;
        for (;;) {
            const uint8_t c = byte();
            if (!ok_ || c == 0) return s;
            s.push_back(static_cast<char>(c));
        }
    }
    // A name: a string, or 0xFF and a number.
    std::string name() {
        // At the end of the data this falls through to string(), whose read then records the
        // failure.
        if (pos_ < size_ && data_[pos_] == 0xFF) {
            ++pos_;
            return numbered(word());
        }
        return string();
    }
    void skip(uint32_t n) {
        if (need(n)) pos_ += n;
    }

private:
    bool need(uint32_t n) {
        // pos_ stays at or below size_, so the subtraction cannot wrap, whereas pos_ + n could.
        if (!ok_ || n > size_ - pos_) ok_ = false;
        return ok_;
    }
    const uint8_t* data_;
    uint32_t size_;
    uint32_t pos_ = 0;
    bool ok_ = true;
};

std::string predefinedClass(uint8_t code) {
    switch (code) {
        case 0x80: return "BUTTON";
        case 0x81: return "EDIT";
        case 0x82: return "STATIC";
        case 0x83: return "LISTBOX";
        case 0x84: return "SCROLLBAR";
        case 0x85: return "COMBOBOX";
        default: return numbered(code);
    }
}

}  // namespace

bool parseDialogTemplate(const void* data, uint32_t size, DialogTemplate& out) {
    if (data == nullptr) return false;
    Reader r(static_cast<const uint8_t*>(data), size);
    DialogTemplate t;
    t.style = r.dword();
    const uint8_t count = r.byte();
    t.x = static_cast<int16_t>(r.word());
    t.y = static_cast<int16_t>(r.word());
    t.cx = static_cast<int16_t>(r.word());
    t.cy = static_cast<int16_t>(r.word());
    t.menu = r.name();
    t.className = r.name();
    t.caption = r.string();
    if (t.style & kDsSetFont) {
        t.pointSize = r.word();
        t.face = r.string();
    }
    for (uint8_t i = 0; i < count && r.ok(); ++i) {
        DialogItem item;
        item.x = static_cast<int16_t>(r.word());
        item.y = static_cast<int16_t>(r.word());
        item.cx = static_cast<int16_t>(r.word());
        item.cy = static_cast<int16_t>(r.word());
        item.id = r.word();
        item.style = r.dword();
        const uint8_t code = r.byte();
        // A set high bit means a predefined class. Otherwise the byte is already the first letter
        // of a class name and is put back in front of the rest.
        if (code & 0x80) {
            item.className = predefinedClass(code);
        } else {
            std::string rest = r.string();
            item.className = std::string(1, static_cast<char>(code)) + rest;
            if (code == 0) item.className.clear();
        }
        item.text = r.name();
        // A length byte comes first, then that many bytes, which are passed over to reach the next
        // control.
        r.skip(r.byte());
        t.items.push_back(std::move(item));
    }
    if (!r.ok()) return false;
    out = std::move(t);
    return true;
}

}  // namespace win16::user
