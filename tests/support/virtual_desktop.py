"""A virtual X server (Xvfb) for the desktop tests and the viewer benchmark.

start() brings one up and returns once a client is let in: the server names
its display as soon as it listens, but on a busy machine a client can still
be turned away for a while.
"""
import os
import shutil
import subprocess
import time

TOOLS = ("Xvfb", "xdotool", "import", "stream")
PACKAGES = "Debian packages xvfb, xdotool, imagemagick"


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None]


class NotStarted(Exception):
    pass


class VirtualDesktop:
    def __init__(self, server, number):
        self.server = server
        self.display = ":" + number
        # The programs run under it: the sanitizer runtime that the test's
        # own Python may have preloaded stays out of the X tools.
        self.env = dict(os.environ, DISPLAY=self.display)
        for name in ("LD_PRELOAD", "WIN16_SCREEN"):
            self.env.pop(name, None)

    def let_in(self, wait):
        """Waits until a client gets in; AssertionError after `wait` seconds."""
        deadline = time.monotonic() + wait
        while subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env, capture_output=True,
                             timeout=wait).returncode != 0:
            if time.monotonic() > deadline or self.server.poll() is not None:
                raise AssertionError("the virtual X server " + self.display + " never let a client in")
            time.sleep(0.1)

    def stop(self, wait=60):
        self.server.terminate()
        try:
            self.server.wait(wait)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()


def start(width, height, wait=60, cores=None):
    """A virtual X server of one width x height x 24 screen, a client let in;
    on the processors `cores` ("7,8") when given. NotStarted when it does
    not come up; AssertionError when it never lets a client in."""
    read_end, write_end = os.pipe()
    command = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
               "-nolisten", "tcp",
               # Without it the server resets when its last client leaves and
               # turns the next one away meanwhile, long on a busy machine.
               "-noreset"]
    if cores:
        command = ["taskset", "-c", cores] + command
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    server = subprocess.Popen(command, pass_fds=(write_end,), stderr=subprocess.DEVNULL, env=env)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        server.kill()
        server.wait()
        raise NotStarted("Xvfb did not start")
    desktop = VirtualDesktop(server, number)
    try:
        desktop.let_in(wait)
    except AssertionError:
        desktop.stop()
        raise
    return desktop
