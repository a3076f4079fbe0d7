#!/usr/bin/python3
"""Runs the real-window screen set on a desktop of its own.

Usage: real_window_run.py UI_SHOTS_REAL BOOK_WRITER OUT_FOLDER

Starts Xvfb (a 1440 x 900 screen, on a display number of its choosing), the openbox window
manager and a private session bus; writes the generated starter books, a broken "PDF" with a
long file name and an EPUB whose "mimetype" entry is not first; then runs ui-shots-real on a
private data folder, which drives the application through the desktop and writes its PNGs into
OUT_FOLDER. Every wait is bounded.

Exits 77 (skipped) when a program it needs is not installed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

START_LIMIT = 30
RUN_LIMIT = 360
BROKEN_NAME = "deb_debmake-doc_a-long-file-name-that-must-wrap_0123456789.pdf"
BROKEN_EPUB_NAME = "mimetype-not-first.epub"
CONTAINER = ('<?xml version="1.0"?><container version="1.0" '
             'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>'
             '<rootfile full-path="content.opf" media-type="application/oebps-package+xml"/>'
             '</rootfiles></container>')


class Failure(Exception):
    pass


def wait_for(what, limit, check, every=0.1):
    deadline = time.monotonic() + limit
    while True:
        if check():
            return
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {limit} s waiting for {what}")
        time.sleep(every)


def start_display(root, processes):
    """Xvfb picks a free display number and writes it to the pipe."""
    read_end, write_end = os.pipe()
    log = open(os.path.join(root, "xvfb.log"), "wb")
    processes.append(subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1440x900x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=log, stderr=log))
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + START_LIMIT
    while not number.endswith(b"\n"):
        if time.monotonic() > deadline:
            raise Failure("Xvfb named no display")
        chunk = os.read(read_end, 16)
        if not chunk:
            raise Failure("Xvfb ended before naming a display")
        number += chunk
    os.close(read_end)
    return ":" + number.decode().strip()


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    for program in ("Xvfb", "openbox", "xdotool", "xprop", "dbus-daemon"):
        if shutil.which(program) is None:
            print(f"skipped: {program} is not installed")
            return 77
    driver, book_writer, out = (os.path.abspath(argument) for argument in sys.argv[1:])
    root = tempfile.mkdtemp(prefix="lumavoce-real-window-")
    processes = []
    try:
        for name in ("data", "config", "runtime", "home", "cache", "share", "books"):
            os.makedirs(os.path.join(root, name), mode=0o700)
        env = dict(os.environ)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "DISPLAY", "PULSE_SERVER"):
            env.pop(name, None)
        env.update({
            "HOME": os.path.join(root, "home"),
            "XDG_CONFIG_HOME": os.path.join(root, "config"),
            "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
            "XDG_CACHE_HOME": os.path.join(root, "cache"),
            "XDG_DATA_HOME": os.path.join(root, "share"),
            "LUMAVOCE_DATA_DIR": os.path.join(root, "data"),
            "QT_QPA_PLATFORM": "xcb",
            "QT_ENABLE_HIGHDPI_SCALING": "0",
            "QT_ACCESSIBILITY": "0",
        })
        env["DISPLAY"] = start_display(root, processes)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        processes.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        wm_log = open(os.path.join(root, "openbox.log"), "wb")
        processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=wm_log, stderr=wm_log))
        wait_for("the window manager", START_LIMIT, lambda: subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True).stdout.count(b"window id") > 0)

        books = os.path.join(root, "books")
        subprocess.run([sys.executable, book_writer, books], check=True, stdout=subprocess.DEVNULL, timeout=60)
        book = os.path.join(books, "en-the-ferry-at-dusk.epub")
        broken = os.path.join(books, BROKEN_NAME)
        with open(broken, "wb") as file:
            file.write(b"%PDF-1.7\n" + b"this is not a PDF body\n" * 64)
        # An EPUB whose "mimetype" entry is not the first one.
        broken_epub = os.path.join(books, BROKEN_EPUB_NAME)
        with zipfile.ZipFile(broken_epub, "w") as archive:
            archive.writestr("META-INF/container.xml", CONTAINER)
            archive.writestr("mimetype", "application/epub+zip")

        if os.path.isdir(out):
            for name in os.listdir(out):
                if name.startswith("real-") and name.endswith(".png"):
                    os.remove(os.path.join(out, name))
        result = subprocess.run([driver, "--out", out, "--book", book, "--broken", broken,
                                 "--broken-epub", broken_epub], env=env,
                                timeout=RUN_LIMIT)
        return 0 if result.returncode == 0 else 1
    except (Failure, subprocess.TimeoutExpired, subprocess.CalledProcessError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        for process in reversed(processes):
            process.terminate()
        for process in processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
