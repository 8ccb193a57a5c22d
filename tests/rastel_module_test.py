"""The Python module `rastel`: every export by name with its declared types,
and the host calls that set up memory blocks, displays and windows.

Run with the build's python folder on PYTHONPATH (CTest does so).
"""
import ctypes
import os
import re
import sys
import unittest

import rastel

SOURCE_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def table_in_source():
    """(name, ordinal) pairs as the C++ export table lists them."""
    with open(os.path.join(SOURCE_ROOT, "rastel", "export_table.h")) as f:
        return [(n, int(o)) for n, o in re.findall(r"X\(([A-Z0-9_]+), ([0-9]+)\)", f.read())]


class Module(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = rastel.Library()

    def test_every_export_of_the_table_is_bound_by_name(self):
        source = table_in_source()
        self.assertEqual(len(source), 95)  # 94 named exports and WEP
        self.assertEqual([(n, o) for n, (o, _, _) in rastel.EXPORTS.items()], source)
        for name, ordinal in source:
            function = getattr(self.lib, name)
            self.assertEqual(self.lib.ordinal(name), ordinal)
            self.assertEqual(function.restype, rastel.EXPORTS[name][1], name)

    def test_types_follow_the_declarations(self):
        cases = [  # name, result, arguments (rastel.h)
            ("RGB2HSV", ctypes.c_int16, [ctypes.c_int16] * 3),
            ("GETHSVHUE", ctypes.c_uint16, []),
            ("XGETSADD", ctypes.c_int32, [ctypes.c_uint32]),
            ("ZTFADEPAL", ctypes.c_uint32, [ctypes.c_uint32, ctypes.c_int32, ctypes.c_int16]),
            ("INITTRUDIB", ctypes.c_int16, [ctypes.c_int32, ctypes.c_int32]),
            ("XRESIZE", ctypes.c_int16, [ctypes.c_uint16] * 2 + [ctypes.c_int16] * 7),
            ("GlobalAlloc", ctypes.c_uint16, [ctypes.c_uint16, ctypes.c_uint32]),
            ("Win16CreateDisplay", ctypes.c_uint16, [ctypes.c_int16] * 3),
            ("Win16SnapshotWindow", ctypes.c_int, [ctypes.c_uint16, ctypes.c_void_p, ctypes.c_uint32]),
            ("Win16DestroyWindow", None, [ctypes.c_uint16]),
        ]
        for name, result, arguments in cases:
            with self.subTest(name=name):
                function = getattr(self.lib, name)
                self.assertEqual(function.restype, result)
                self.assertEqual(function.argtypes, arguments)

    def test_hue_of_orange(self):
        self.lib.RGB2HSV(255, 128, 0)
        self.assertEqual(self.lib.GETHSVHUE(), 301)  # tenths of a degree
        self.assertEqual(self.lib.GETHSVVAL(), 255)

    def test_far_pointers_keep_all_32_bits(self):
        buffer = self.lib.GETMEMADDRSQZBUFF()
        self.assertGreater(buffer >> 16, 0)  # a selector: no 16-bit result could carry it
        self.assertEqual(self.lib.MODIFYZTSTR(buffer), buffer)
        self.assertEqual(self.lib.read_far(buffer, 2), b"ZT")
        self.assertEqual(self.lib.XGETSADD(0xFFFF0000), -65536)  # a long: signed

    def test_wrong_argument_types_are_refused(self):
        with self.assertRaises(ctypes.ArgumentError):
            self.lib.RGB2HSV("red", 0, 0)
        with self.assertRaises(AttributeError):
            self.lib.NOSUCHEXPORT

    def test_a_memory_block_over_two_tiles_through_exports_and_host_calls(self):
        lib = self.lib
        block = lib.GlobalAlloc(0x0042, 100000)  # GHND
        self.assertNotEqual(block, 0)
        try:
            base = lib.GlobalLock(block)
            past_first_tile = lib.Win16HugeAdd(base, 65536 + 4)
            self.assertEqual(past_first_tile >> 16, (base >> 16) + 8)
            lib.POKEMEMLONG(past_first_tile, 0x12345678)
            self.assertEqual(lib.read_far(past_first_tile, 4), bytes([0x78, 0x56, 0x34, 0x12]))
            lib.write_far(base, b"Ostrel")
            self.assertEqual(lib.PEEKMEMBYTE(base + 5), ord("l"))
            with self.assertRaises(ValueError):
                lib.read_far(lib.Win16HugeAdd(base, 99999), 2)
            lib.GlobalUnlock(block)
        finally:
            self.assertEqual(lib.GlobalFree(block), 0)

    def test_a_window_on_a_display(self):
        lib = self.lib
        display = lib.Win16CreateDisplay(24, 64, 48)
        self.assertNotEqual(display, 0)
        try:
            window = lib.Win16CreateWindow(display, 8, 4, 16, 10)
            self.assertNotEqual(window, 0)
            self.assertEqual(lib.Win16FillWindow(window, 255, 128, 0), 1)
            width, height, pixels = lib.snapshot(window)
            self.assertEqual((width, height), (16, 10))
            self.assertEqual(pixels, bytes([255, 128, 0]) * 160)
            dc = lib.GetDC(window)
            self.assertNotEqual(dc, 0)
            self.assertEqual(lib.ReleaseDC(window, dc), 1)
            lib.Win16DestroyWindow(window)
            with self.assertRaises(ValueError):
                lib.snapshot(window)
        finally:
            lib.Win16DestroyDisplay(display)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
