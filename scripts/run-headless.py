"""run-headless.py VKT.exe vktdriver.exe screenshot.png

Starts VKT.exe under Wine (prefix from $WINEPREFIX) on a private Xvfb
display, waits for its main window, saves a screenshot of the screen and
closes the program. A message box that shows instead of the main window
(such as a missing VKT.dat) is photographed and reported too."""
import os
import subprocess
import sys
from pathlib import Path

from harness import MAIN_TITLE, config
from harness.display import Display
from harness.driver import Driver, DriverError


def main(exe, driver_exe, shot):
    shot = Path(shot)
    display = Display().start()
    env = config.wine_env(os.environ["WINEPREFIX"], display.name)
    program = subprocess.Popen([config.WINE64, exe], cwd=Path(exe).parent, env=env, stdin=subprocess.DEVNULL)
    driver = Driver(str(driver_exe), env)
    try:
        window = None
        for _ in range(60):
            try:
                window = driver.call("find", timeout=1, title=MAIN_TITLE)
                break
            except DriverError:
                box = [w for w in driver.call("windows", visible=1)["windows"] if w["class"] == "#32770"]
                if box:
                    window = box[0]
                    break
            if program.poll() is not None:
                print(f"VKT.exe ended with exit code {program.returncode} before showing a window")
                return 1
        if window is None:
            print("VKT.exe showed no window within a minute")
            return 1
        # Painted now, not whenever the program next goes idle.
        driver.call("settle")
        if display.screenshot(shot):
            print(f"Window \"{window['text']}\" is up; screenshot: {shot}")
        else:
            print("Window is up, but the screenshot failed")
        if window["text"] == MAIN_TITLE:
            driver.call("close", hwnd=window["hwnd"])
            program.wait(timeout=30)
        return 0
    finally:
        driver.stop()
        subprocess.run([config.WINESERVER, "-k"], env=env, check=False)
        if program.poll() is None:
            program.kill()
        program.wait()
        display.stop()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
