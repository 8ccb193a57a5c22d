"""What the Python tests of the programs share: Pillow, and the paths of the
programs the build puts beside the libraries.

A test runs as `TEST.py LIBRASTEL LIBZT_SETUP` (as CTest starts it) and
imports this first, as `from support.python_setup import ...`.
"""
import os
import sys
import unittest

try:
    from PIL import Image, ImageOps
except ImportError:
    # Pillow is the Debian package python3-pil: run again with the system's
    # Python when another one (a virtual environment, say) runs the test.
    SYSTEM_PYTHON = "/usr/bin/python3"
    if (os.path.exists(SYSTEM_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(SYSTEM_PYTHON)
            and "OSTREL_TEST_REEXEC" not in os.environ):
        os.environ["OSTREL_TEST_REEXEC"] = "1"
        os.execv(SYSTEM_PYTHON, [SYSTEM_PYTHON, *sys.argv])
    Image = ImageOps = None

# For the test classes that compare with Pillow.
needs_pillow = unittest.skipIf(Image is None, "Pillow (python3-pil) is not installed for this Python")

RASTEL_PATH = sys.argv[1]


def program(name):
    """The build's program NAME: bin/NAME beside the library's folder."""
    return os.path.join(os.path.dirname(RASTEL_PATH), "..", "bin", name)
