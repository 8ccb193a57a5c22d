"""The viewer stand-in's folders each use only those below them: commands
and the desktop viewer on top, then the library session, outputs, the
picture, the readers, and base at the bottom. An include that runs back up
fails here, naming the file and the line.

Arguments (unused): the paths of librastel.so and libzt_setup.so.
"""
import os
import re
import unittest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "ostrel")
LAYERS = {"base": 0, "readers": 1, "picture": 2, "outputs": 3, "session": 4, "commands": 5, "desktop": 5}
INCLUDE = re.compile(r'\s*#\s*include\s+"(\w+)/')


class Layers(unittest.TestCase):
    def test_no_include_runs_back_up(self):
        wrong = []
        for folder, rank in LAYERS.items():
            path = os.path.join(SOURCE, folder)
            if not os.path.isdir(path):
                continue
            for name in sorted(os.listdir(path)):
                with open(os.path.join(path, name), encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and LAYERS.get(m.group(1), -1) > rank:
                            wrong.append(f"{folder}/{name}:{number}: {line.strip()}")
        self.assertEqual(wrong, [])

    def test_every_folder_is_placed(self):
        folders = [d for d in os.listdir(SOURCE) if os.path.isdir(os.path.join(SOURCE, d))]
        self.assertEqual([d for d in folders if d not in LAYERS], [])


if __name__ == "__main__":
    unittest.main(argv=[os.path.basename(__file__)], verbosity=2)
