// The desktop viewer's keys: what each one does.
#pragma once

#include <cstdint>

namespace ostrel {

enum class ViewerAction {
    None,
    NextFile,
    PreviousFile,
    FirstFile,
    LastFile,
    NextFrame,
    PreviousFrame,
    PlayPause,
    ZoomIn,
    ZoomOut,
    FitWindow,
    ActualSize,
    ScrollLeft,
    ScrollDown,
    ScrollUp,
    ScrollRight,
    NextDepth,
    BrightnessDown,
    BrightnessUp,
    ContrastDown,
    ContrastUp,
    Grey,
    Mosaic,
    AsRead,
    Fade,
    Info,
    Save,
    Escape,
    Quit,
};

// `key` is the stand-in's virtual-key code, `character` what the key typed
// (0 for none): typed characters tell "n" from "N" and "+" from "=".
ViewerAction viewerAction(std::uint8_t key, char character);

}  // namespace ostrel
