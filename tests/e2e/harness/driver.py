"""Client of vktdriver.exe. One driver process per test, started under
Wine in the test's prefix, answers one request per line; see
tests/e2e/driver/Protocol.h for the wire format."""
import json
import os
import select
import subprocess
import time

from . import config


class DriverError(AssertionError):
    """A driver command failed (window not found, timed out, no such row...).
    An AssertionError, so that unittest reports it as a test failure."""


class Obj(dict):
    """A driver answer: a dict whose keys are also attributes."""

    def __getattr__(self, key):
        try:
            return self[key]
        except KeyError:
            raise AttributeError(key) from None


def _wrap(value):
    if isinstance(value, dict):
        return Obj({k: _wrap(v) for k, v in value.items()})
    if isinstance(value, list):
        return [_wrap(v) for v in value]
    return value


def _escape(value):
    if isinstance(value, bool):
        value = int(value)
    text = str(value)
    return (text.replace("\\", "\\\\").replace("\t", "\\t")
            .replace("\n", "\\n").replace("\r", "\\r"))


class Driver:
    # Wine's first start of a program in a fresh prefix may take a while.
    START_TIMEOUT = 90
    # Slack over a command's own timeout for Wine's scheduling.
    SLACK = 20

    def __init__(self, exe_windows_path, env, log=None):
        self._cmd = [config.WINE64, exe_windows_path, "serve"]
        self._env = env
        self._log = log
        self._proc = None
        self._pending = b""

    def _start(self):
        self._proc = subprocess.Popen(self._cmd, env=self._env, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=self._log or subprocess.DEVNULL)
        self._pending = b""
        self._exchange("ping", {}, self.START_TIMEOUT)

    def call(self, command, timeout=None, **fields):
        """Runs a command; `timeout` (seconds) is how long the driver itself
        may wait for its condition. Returns the answer without "ok"."""
        if timeout is not None:
            fields["timeout"] = int(timeout * 1000)
        if self._proc is None or self._proc.poll() is not None:
            self._start()
        return self._exchange(command, fields, (timeout or 0) + self.SLACK)

    def _exchange(self, command, fields, limit):
        line = "\t".join([command] + [f"{k}={_escape(v)}" for k, v in fields.items() if v is not None])
        try:
            self._proc.stdin.write(line.encode("utf-8") + b"\n")
            self._proc.stdin.flush()
            answer = self._read_line(time.monotonic() + limit)
        except (OSError, TimeoutError) as e:
            self.stop()
            raise DriverError(f"driver failed on {command}: {e}") from None
        result = _wrap(json.loads(answer))
        if not result.pop("ok"):
            raise DriverError(f"{command} {fields}: {result.get('error')}")
        return result

    def _read_line(self, deadline):
        fd = self._proc.stdout.fileno()
        while b"\n" not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise TimeoutError("no answer in time")
            chunk = os.read(fd, 65536)
            if not chunk:
                raise OSError("driver ended")
            self._pending += chunk
        line, self._pending = self._pending.split(b"\n", 1)
        return line.decode("utf-8")

    def stop(self):
        if not self._proc:
            return
        try:
            if self._proc.poll() is None:
                self._proc.stdin.write(b"quit\n")
                self._proc.stdin.flush()
                self._proc.wait(timeout=10)
        except (OSError, subprocess.TimeoutExpired):
            self._proc.kill()
            self._proc.wait()
        for stream in (self._proc.stdin, self._proc.stdout):
            try:
                stream.close()
            except OSError:
                pass
        self._proc = None
