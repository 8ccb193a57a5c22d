"""The image services library (librastel) from Python, through ctypes.

    import rastel
    lib = rastel.Library()
    lib.RGB2HSV(255, 128, 0)
    lib.GETHSVHUE()          # 301: tenths of a degree

Every export is an attribute of its own name, with the argument and result
types of the library's declarations (made at build time from its export
table); so are the stand-in's host calls that set up memory blocks, displays
and windows (GlobalAlloc, GlobalLock, Win16CreateDisplay, Win16CreateWindow,
GetDC, ...). A wrong argument type raises ctypes.ArgumentError; integers
wrap to the declared width, as the 16-bit caller's do.
"""
import ctypes
import os

from . import _location
from ._exports import EXPORTS, HOST_CALLS

__all__ = ["Library", "EXPORTS", "HOST_CALLS"]


def _bind(library, name, result, arguments):
    function = getattr(library, name)
    function.restype = result
    function.argtypes = list(arguments)
    return function


class Library:
    """librastel and libwin16 loaded from `directory` (by default the folder
    the libraries were installed or built into)."""

    def __init__(self, directory=None):
        directory = directory or _location.library_directory()
        # libwin16 first: librastel then shares its selectors and handles.
        self.win16 = ctypes.CDLL(os.path.join(directory, _location.WIN16_LIBRARY))
        self.rastel = ctypes.CDLL(os.path.join(directory, _location.RASTEL_LIBRARY))
        for name, (_, result, arguments) in EXPORTS.items():
            setattr(self, name, _bind(self.rastel, name, result, arguments))
        for name, (result, arguments) in HOST_CALLS.items():
            setattr(self, name, _bind(self.win16, name, result, arguments))

    @staticmethod
    def ordinal(name):
        """The export's ordinal in the library's export table."""
        return EXPORTS[name][0]

    def read_far(self, address, count):
        """`count` bytes at a far address, or ValueError when the stand-in
        refuses the range."""
        buffer = ctypes.create_string_buffer(count)
        if self.Win16ReadFar(address, buffer, count) != 1:
            raise ValueError("no memory block holds %d bytes at %#010x" % (count, address))
        return buffer.raw

    def write_far(self, address, data):
        """Copies `data` to a far address, or ValueError when the stand-in
        refuses the range."""
        data = bytes(data)
        if self.Win16WriteFar(address, data, len(data)) != 1:
            raise ValueError("no memory block holds %d bytes at %#010x" % (len(data), address))

    def snapshot(self, window):
        """(width, height, RGB bytes top row first) of a window's pixels."""
        width, height = ctypes.c_int16(), ctypes.c_int16()
        if self.Win16WindowSize(window, ctypes.byref(width), ctypes.byref(height)) != 1:
            raise ValueError("no window %d" % window)
        size = 3 * width.value * height.value
        pixels = ctypes.create_string_buffer(size)
        if self.Win16SnapshotWindow(window, pixels, size) != 1:
            raise ValueError("window %d cannot be read" % window)
        return width.value, height.value, pixels.raw
