// Writes the Python module's table of calls: every export of the library's
// export table, and the host calls of the stand-in that a caller needs, each
// with the argument and result types of its C declaration.
#include <rastel/rastel.h>
#include <win16/gdi.h>
#include <win16/memory.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "export_table.h"

namespace {

template <typename T>
struct Unmapped : std::false_type {};

template <typename T>
const char* ctypeOf() {
    if constexpr (std::is_void_v<T>) {
        return "None";
    } else if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        return std::is_same_v<Pointee, char> ? "c_char_p" : "c_void_p";
    } else if constexpr (std::is_same_v<T, int16_t>) {
        return "c_int16";
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        return "c_uint16";
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return "c_int32";
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return "c_uint32";
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        return "c_uint8";
    } else if constexpr (std::is_same_v<T, char>) {
        return "c_char";
    } else {
        static_assert(Unmapped<T>::value, "a C type the table has no ctypes name for");
    }
}

template <typename Result, typename... Args>
std::string signature(Result (*)(Args...)) {
    std::string text = std::string(ctypeOf<Result>()) + ", (";
    ((text += std::string(ctypeOf<Args>()) + ", "), ...);
    return text + ")";
}

// Only the declarations' types are read: nothing is called or linked.
#define SIGNATURE(name) signature(static_cast<decltype(&name)>(nullptr))

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_python_table OUT.py\n");
        return 2;
    }
    std::string text =
        "# Made at build time from the library's export table and the C\n"
        "# declarations of the exports and host calls. Do not edit.\n"
        "from ctypes import c_char, c_char_p, c_int16, c_int32, c_uint8, c_uint16, c_uint32, c_void_p\n"
        "\n"
        "# name: (ordinal, result type, argument types)\n"
        "EXPORTS = {\n";
#define EXPORT_ENTRY(name, ordinal) text += "    \"" #name "\": (" #ordinal ", " + SIGNATURE(name) + "),\n";
    RASTEL_EXPORT_TABLE(EXPORT_ENTRY)
#undef EXPORT_ENTRY
    text +=
        "}\n\n# The stand-in's calls with which a host sets up memory, displays and\n"
        "# windows. name: (result type, argument types)\n"
        "HOST_CALLS = {\n";
#define HOST_ENTRY(name) text += "    \"" #name "\": (" + SIGNATURE(name) + "),\n";
    HOST_ENTRY(GlobalAlloc)
    HOST_ENTRY(GlobalLock)
    HOST_ENTRY(GlobalUnlock)
    HOST_ENTRY(GlobalFree)
    HOST_ENTRY(GlobalSize)
    HOST_ENTRY(Win16HugeAdd)
    HOST_ENTRY(Win16PeekByte)
    HOST_ENTRY(Win16PeekWord)
    HOST_ENTRY(Win16PeekLong)
    HOST_ENTRY(Win16PokeByte)
    HOST_ENTRY(Win16PokeWord)
    HOST_ENTRY(Win16PokeLong)
    HOST_ENTRY(Win16ReadFar)
    HOST_ENTRY(Win16WriteFar)
    HOST_ENTRY(Win16FaultCount)
    HOST_ENTRY(Win16ResetFaults)
    HOST_ENTRY(Win16CreateDisplay)
    HOST_ENTRY(Win16DestroyDisplay)
    HOST_ENTRY(Win16DisplayBits)
    HOST_ENTRY(Win16GetSystemPalette)
    HOST_ENTRY(Win16CreateWindow)
    HOST_ENTRY(Win16DestroyWindow)
    HOST_ENTRY(Win16WindowSize)
    HOST_ENTRY(Win16SnapshotWindow)
    HOST_ENTRY(Win16FillWindow)
    HOST_ENTRY(GetDC)
    HOST_ENTRY(ReleaseDC)
    HOST_ENTRY(CreateCompatibleDC)
    HOST_ENTRY(DeleteDC)
    HOST_ENTRY(CreateCompatibleBitmap)
    HOST_ENTRY(SelectObject)
    HOST_ENTRY(DeleteObject)
    HOST_ENTRY(GetStockObject)
    HOST_ENTRY(CreatePalette)
    HOST_ENTRY(SelectPalette)
    HOST_ENTRY(RealizePalette)
    HOST_ENTRY(SetBitmapBits)
    HOST_ENTRY(GetBitmapBits)
#undef HOST_ENTRY
    text += "}\n";

    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fputs(text.c_str(), out) >= 0;
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
