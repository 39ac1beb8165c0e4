"""A private X display per test: Xvfb picks a free number itself
(-displayfd), so parallel tests never race for one."""
import os
import select
import subprocess
import time


class Display:
    def __init__(self, size="1024x768x24", log=None):
        self.proc = None
        self.name = None
        self._size = size
        self._log = log

    def start(self, timeout=30):
        read_end, write_end = os.pipe()
        try:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self._size,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=self._log or subprocess.DEVNULL, stderr=self._log or subprocess.DEVNULL)
            os.close(write_end)
            write_end = None
            number = b""
            deadline = time.monotonic() + timeout
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_end], [], [], left)[0]:
                    raise RuntimeError("Xvfb did not report a display number")
                chunk = os.read(read_end, 64)
                if not chunk:
                    raise RuntimeError("Xvfb ended before reporting a display number")
                number += chunk
            self.name = ":" + number.decode().strip()
            return self
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def screenshot(self, path):
        """Saves the whole screen as PNG; returns the path, or None if it failed."""
        path.parent.mkdir(parents=True, exist_ok=True)
        try:
            subprocess.run(["import", "-display", self.name, "-window", "root", str(path)],
                           timeout=30, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return path
        except (subprocess.SubprocessError, OSError):
            return None

    def xdotool(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env(), timeout=30, check=True,
                       stdout=subprocess.DEVNULL)

    def pointer(self):
        """Where the pointer stands, (x, y)."""
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env(), timeout=30,
                             check=True, capture_output=True, text=True).stdout
        fields = dict(line.split("=", 1) for line in out.split())
        return int(fields["X"]), int(fields["Y"])

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None
