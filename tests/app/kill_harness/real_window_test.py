#!/usr/bin/python3
"""The application on a real X display (Xvfb) with a session bus of its own: it opens its window,
imports a generated book and quits on SIGTERM with status 0, printing no sanitizer report. In
the sanitizer build this is the run that shows whether the windowing and bus libraries leave
leaks of our making.

Usage: real_window_test.py LUMAVOCE_DESKTOP_TRIALS
Exits 0 when the run is clean, 1 with a report otherwise, 77 when Xvfb or dbus-daemon is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kill_harness import library_rows, stop, wait_for, write_pdf  # noqa: E402

SETTLE_LIMIT = 120
QUIT_LIMIT = 30
REPORTS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def start_display(root):
    """Xvfb on a free display; gives the process and the display name."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        while not number.endswith(b"\n"):
            piece = pipe.read(1)
            if not piece:
                break
            number += piece
    return server, ":" + number.decode().strip()


def start_bus(root):
    """A session bus of its own; gives the process and its address."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                            "--address=unix:path=" + os.path.join(root, "bus")],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return bus, bus.stdout.readline().decode().strip()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not shutil.which("Xvfb") or not shutil.which("dbus-daemon"):
        print("Xvfb or dbus-daemon is missing")
        return 77
    executable = sys.argv[1]
    root = tempfile.mkdtemp(prefix="lumavoce-window-")
    problems = []
    helpers = []
    try:
        server, display = start_display(root)
        helpers.append(server)
        if display == ":":
            print("Xvfb did not start")
            return 77
        bus, address = start_bus(root)
        helpers.append(bus)
        home = os.path.join(root, "home")
        runtime = os.path.join(root, "runtime")
        for folder in (home, runtime):
            os.makedirs(folder, mode=0o700)
        book = os.path.join(root, "Window Test.pdf")
        write_pdf(book, "Window test", ["A short book imported while the window is on a real display."])
        data = os.path.join(root, "library")
        ready = os.path.join(root, "ready")
        env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "PULSE_SERVER", "SESSION_MANAGER", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env.update({
            "DISPLAY": display,
            "QT_QPA_PLATFORM": "xcb",
            "DBUS_SESSION_BUS_ADDRESS": address,
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_DATA_HOME": os.path.join(home, "share"),
            "XDG_RUNTIME_DIR": runtime,
            "LUMAVOCE_DATA_DIR": data,
            "LUMAVOCE_TEST_READY_FILE": ready,
        })
        log_path = os.path.join(root, "app.log")
        with open(log_path, "wb") as log:
            app = subprocess.Popen([executable, book], env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL)

        def imported():
            if app.poll() is not None or not os.path.exists(ready):
                return app.poll() is not None
            try:
                _, rows = library_rows(data)
            except Exception:  # the library file may be mid-write
                return False
            return any(row["displayName"] == "Window Test" for row in rows)

        if not wait_for(SETTLE_LIMIT, imported, every=0.2):
            problems.append(f"the book was not imported within {SETTLE_LIMIT} s")
        if app.poll() is not None:
            problems.append(f"the application ended early with {app.returncode}")
        else:
            # Let the first page's cover be drawn, or be under way, when the quit comes.
            time.sleep(1)
            if not stop(app, QUIT_LIMIT):
                problems.append(f"the application did not quit within {QUIT_LIMIT} s of SIGTERM")
            elif app.returncode != 0:
                problems.append(f"the application quit with status {app.returncode}")
        with open(log_path, "rb") as log:
            output = log.read().decode(errors="replace")
        for report in REPORTS:
            if report in output:
                problems.append("the run printed a sanitizer report:\n" + output[-6000:])
                break
    finally:
        for helper in helpers:
            stop(helper)
    if problems:
        print("\n".join(problems))
        print(f"logs kept in {root}")
        return 1
    shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
