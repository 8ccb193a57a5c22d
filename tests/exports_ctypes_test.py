"""Calls the libraries by name through ctypes, as the viewer's Declare statements do.

Arguments: the paths of librastel.so and libzt_setup.so.
"""
import ctypes
import os
import sys
import tempfile
import unittest

RASTEL_PATH, SETUP_PATH = sys.argv[1], sys.argv[2]
I16, U16, I32, U32 = ctypes.c_int16, ctypes.c_uint16, ctypes.c_int32, ctypes.c_uint32


def declare(lib, name, result, *args):
    fn = getattr(lib, name)
    fn.restype = result
    fn.argtypes = list(args)
    return fn


class ByName(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.rastel = ctypes.CDLL(RASTEL_PATH)
        cls.setup = ctypes.CDLL(SETUP_PATH)
        r, s = cls.rastel, cls.setup
        cls.getsadd = declare(r, "XGETSADD", I32, U32)
        cls.sqz = declare(r, "GETMEMADDRSQZBUFF", U32)
        cls.poke = declare(r, "POKEMEMBYTE", I16, U32, I16)
        cls.peek = declare(r, "PEEKMEMBYTE", I16, U32)
        cls.pokel = declare(r, "POKEMEMLONG", I16, U32, I32)
        cls.peekw = declare(r, "PEEKMEMWORD", I16, U32)
        cls.diskparms = declare(r, "XDISKPARMS", I16, U16, I16)
        cls.fileloc = declare(r, "GETFILELOC", I32)
        cls.readfile = declare(r, "XREADFILE", I16, U16, U16, U32)
        cls.diskfree = declare(r, "GETDISKFREE", I32, U16)
        cls.disksize = declare(r, "GETDISKSIZE", I32, U16)
        cls.zt_free = declare(s, "ZT_GETDISKFREE", I32, U16)
        cls.zt_size = declare(s, "ZT_GETDISKSIZE", I32, U16)
        cls.wep = declare(r, "WEP", I16, I16)
        cls.fadepal = declare(r, "ZTFADEPAL", U32, U32, I32, I16)
        cls.label = declare(r, "MODIFYZTSTR", U32, U32)

    def test_address_round_trip_and_peek_poke(self):
        self.assertEqual(self.getsadd(0x12345678), 0x12345678)
        buf = self.sqz()
        self.assertNotEqual(buf, 0)
        self.poke(buf + 3, 511)
        self.assertEqual(self.peek(buf + 3), 255)
        self.pokel(buf + 8, -2)
        self.assertEqual(self.peekw(buf + 10), -1)

    def test_file_position_and_raw_read(self):
        self.diskparms(0, 0)
        self.assertEqual(self.fileloc(), -12288)
        with tempfile.TemporaryFile() as f:
            f.write(b"RASTEL")
            f.flush()
            os.lseek(f.fileno(), 0, os.SEEK_SET)
            buf = self.sqz()
            self.assertEqual(self.readfile(f.fileno(), 100, buf), 999)
            self.assertEqual(bytes(self.peek(buf + i) for i in range(6)), b"RASTEL")

    def test_both_libraries_agree_on_drives(self):
        for drive in (0, 3, 26):
            self.assertEqual(self.diskfree(drive), self.zt_free(drive))
            self.assertEqual(self.disksize(drive), self.zt_size(drive))
        self.assertEqual(self.zt_size(26), -1)
        self.assertGreater(self.zt_size(3), 0)
        self.assertEqual(self.wep(0), 1)

    def test_strings_hand_back_the_whole_far_pointer(self):
        buf = self.sqz()
        self.assertGreater(buf >> 16, 0)  # a selector: no 16-bit result could carry it
        self.assertEqual(self.fadepal(buf, 0, 10), buf)
        self.assertEqual(bytes(self.peek(buf + i) for i in range(8)), b"\x01\x01\x01\x04" * 2)
        self.assertEqual(self.label(buf), buf)
        self.assertEqual(bytes(self.peek(buf + i) for i in range(4)), b"ZT\x01\x00")
        self.assertEqual(self.label(0), 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
