#!/usr/bin/python3
"""The whole application on its real road: no fakes but the voice model of the second road.

Usage: real_road_test.py LUMAVOCE_DESKTOP ROAD_VOICE_DESKTOP RESOURCES TONE_MODEL BOOK_WRITER

Starts the desktop executable with a private data folder, a private session bus and a private
PulseAudio server whose only sink is a null sink, with a generated EPUB (the English starter story)
on its command line as a file manager opens it. Each road runs its program from a folder of its own
(the program linked there, and a copy of the build's RESOURCES beside it), as an installation would.

1. Without the natural voice's model (it is downloaded only on request): the book must be imported
   and planned; Play from the media controls (MPRIS) must start the built-in English engine, whose
   preparation fails for want of its model, and the player must switch to the system voice, whose
   audio must reach the sink (recorded from its monitor) within a few seconds. The notice saying
   that the natural voice is not installed, and how to get it, must be shown once, with no
   diagnostic code. The saved position must move; SIGTERM must save it; and a second start must
   carry on from it (the notice is shown once more for that opening).
2. With a model: ROAD_VOICE_DESKTOP is the same application linking the pins of TONE_MODEL, a
   generated model with the real model's inputs and outputs whose waveform is a 1000 Hz tone; the
   test puts it where the real model goes. Play must read the book with the neural engine from its
   first passage: the tone must reach the sink and no notice may be shown.
3. A book whose language cannot be told (a Persian guide with a quarter of its letters in Latin
   commands, declaring no language): opened by Play, it must show the notice that its language
   needs a choice, and no voice may read it: the English voice would spell every Persian letter.

In both roads a relaunch must resume inside the passage: with a second book of two equal long
passages, Play runs through the first (whose length the sink's recording gives) and 8 s into the
second, then the application quits; after a relaunch the saved position must stay inside that
passage at its saved offset, and the recording must carry only the passage's rest before the
pause that ends it, not the whole passage again.

Under strace, the application must open no network socket in any run: a build that names no
release channel sends no request anywhere.

Waits poll with generous limits so that a loaded machine passes. Exits 77 (skipped) when a program
it needs is not installed.
"""

import array
import importlib.util
import json
import hashlib
import importlib.util
import math
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import uuid
import zipfile

MPRIS_NAME = "org.mpris.MediaPlayer2.LumavoceDesktop"
MPRIS_PATH = "/org/mpris/MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
SINK = "real_road"
RATE = 16000
# Samples louder than this are speech, not the null sink's digital silence.
LOUD = 300
BOOK_STEM = "real-road-book"
MIXED_STEM = "real-road-mixed-script"
CHOICE_NOTICE = "This book's language information needs a choice. Open Settings → Reading → Book language."
# A guide to typesetting Persian: prose with about a quarter of its letters in Latin commands.
MIXED_GUIDE = [
    ("راهنمای نوشتن", [
        "برای نوشتن یک سند فارسی، ابتدا پروندهٔ تازه‌ای بسازید و در آغاز آن دستور \\documentclass{article} را بنویسید.",
        "سپس بستهٔ \\usepackage{xepersian} را بیاورید تا متن از راست به چپ چیده شود. قلم متن را با دستور "
        "\\settextfont{Vazirmatn} برگزینید.",
        "برای ساختن پروندهٔ نهایی، فرمان xelatex guide.tex را در پایانه اجرا کنید. اگر خطایی دیدید، پیام آن را با دقت "
        "بخوانید و بخش مربوط را درست کنید.",
        "بخش‌های سند را با \\section و \\subsection از هم جدا کنید. فهرست مطالب با \\tableofcontents ساخته می‌شود "
        "و متن اصلی میان \\begin{document} و \\end{document} نوشته می‌شود.",
    ]),
]
# The tone voice's frequency, and the share of a block's energy at it that marks the tone.
TONE_HERTZ = 1000.0
TONE_SHARE = 0.6
# The notice of a missing natural voice, and the command it must name.
NOTICE_LINE = "lumavoce: notice: "
NOT_INSTALLED = "The natural voice is not installed."
SETUP_COMMAND = "scripts/setup --neural-voice"

# The book of the resume check: two equal passages of one long sentence each (no comma, so no
# pause inside; under the planner's 480 units, so one passage is one segment), short lines
# around them.
LONG_BOOK_STEM = "real-road-long-passages"
LONG_PASSAGE = ("The lighthouse keeper walked slowly along the narrow stone path that led from the little white "
                "cottage to the tall tower above the harbour and as he walked he counted the fishing boats that "
                "were coming home through the evening mist with their lamps burning brightly and their nets heavy "
                "with the silver catch of a long and patient day at sea while the gulls circled over the water and "
                "called to each other in the fading light of the autumn sky.")
LONG_BOOK_LINES = ["This book has two long passages.", LONG_PASSAGE, "Here the second one begins.", LONG_PASSAGE,
                   "That was the second one.", "Only these short lines follow it.", "And this is the last one."]
# How far into the second passage the listener stops, and how close the rest heard after the
# relaunch must be to what was left of the passage.
STOP_INTO_PASSAGE = 8.0
REST_TOLERANCE = 1.5
# The recording in blocks of 50 ms; a pause is 0.2 s without sound (a paragraph ends with 0.32 s).
BLOCK = RATE // 20
PAUSE_BLOCKS = 4

# Limits for a loaded machine; each wait returns as soon as its condition holds.
START_LIMIT = 30
AUDIO_LIMIT = 15
# The neural engine prepares both dialects' dictionaries and spellers before its first audio.
NEURAL_AUDIO_LIMIT = 30
ADVANCE_LIMIT = 40
QUIT_LIMIT = 20


class Failure(Exception):
    pass


def wait_for(what, limit, check, every=0.1):
    """Polls `check` until it returns a true value; fails naming `what` after `limit` seconds."""
    deadline = time.monotonic() + limit
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {limit} s waiting for {what}")
        time.sleep(every)


class Road:
    def __init__(self, book_writer, root):
        self.root = root
        self.processes = []
        self.logs = {}
        # The socket calls of each run of the application, when strace can record them.
        self.socket_traces = [] if can_trace_sockets() else None
        for name in ("runtime", "books", "home", "config", "cache", "share"):
            os.makedirs(os.path.join(root, name), mode=0o700)
        self.book = self.write_book(book_writer)
        self.env = dict(os.environ)
        # The bus and the sound server keep these; each road gives its program folders of its own.
        self.env.update({
            "HOME": os.path.join(root, "home"),
            "XDG_CONFIG_HOME": os.path.join(root, "config"),
            "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
            "XDG_CACHE_HOME": os.path.join(root, "cache"),
            "XDG_DATA_HOME": os.path.join(root, "share"),
            "QT_QPA_PLATFORM": "offscreen",
        })
        for name in ("DBUS_SESSION_BUS_ADDRESS", "PULSE_SERVER", "PULSE_SINK", "DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)

    def begin(self, name, executable, resources, model=None):
        """A road of its own: `executable` and a copy of `resources` in a folder (with `model` as the
        built-in voice's model and the manifest repeating its pin, or without any model), and
        fresh data, configuration and home folders."""
        folder = os.path.join(self.root, name)
        os.makedirs(folder, mode=0o700)
        self.executable = install(folder, executable, resources, model)
        for part in ("data", "config", "home", "cache", "share"):
            os.makedirs(os.path.join(folder, part), mode=0o700)
        self.data = os.path.join(folder, "data")
        self.store = os.path.join(self.data, "Library.store")
        self.env.update({
            "HOME": os.path.join(folder, "home"),
            "XDG_CONFIG_HOME": os.path.join(folder, "config"),
            "XDG_CACHE_HOME": os.path.join(folder, "cache"),
            "XDG_DATA_HOME": os.path.join(folder, "share"),
            "LUMAVOCE_DATA_DIR": self.data,
        })
        self.runs = 0

    def write_book(self, book_writer):
        books = os.path.join(self.root, "books")
        self.long_book = write_long_book(book_writer, books)
        subprocess.run([sys.executable, book_writer, books], check=True, stdout=subprocess.DEVNULL, timeout=60)
        # The English short story, under a name of its own: the library shows an imported book by
        # its file name, which tells it from the starter books.
        path = os.path.join(books, BOOK_STEM + ".epub")
        shutil.copyfile(os.path.join(books, "en-the-ferry-at-dusk.epub"), path)
        return path

    def write_mixed_book(self, book_writer):
        """The mixed-script guide as an EPUB that declares no language anywhere, written with the
        starter books' own writer."""
        found = importlib.util.spec_from_file_location("starter_books", book_writer)
        writer = importlib.util.module_from_spec(found)
        found.loader.exec_module(writer)
        path = os.path.join(self.root, "books", MIXED_STEM + ".epub")
        declared = path + ".declared"
        writer.write_epub(declared, uuid.uuid4(), "fa", "فهرست", "راهنما", MIXED_GUIDE)
        with zipfile.ZipFile(declared) as source, zipfile.ZipFile(path, "w") as target:
            for info in source.infolist():
                data = source.read(info)
                if info.filename != "mimetype":
                    data = (data.replace(b"<dc:language>fa</dc:language>", b"")
                            .replace(b' xml:lang="fa"', b"").replace(b' lang="fa"', b""))
                target.writestr(info, data)
        os.remove(declared)
        return path

    def spawn(self, name, arguments, **options):
        log = open(os.path.join(self.root, name + ".log"), "wb")
        self.logs[name] = log.name
        process = subprocess.Popen(arguments, env=self.env, stderr=log,
                                   stdout=options.pop("stdout", log), **options)
        self.processes.append(process)
        return process

    def log_text(self, name):
        try:
            with open(self.logs[name], "rb") as log:
                return log.read().decode(errors="replace")
        except (KeyError, OSError):
            return ""

    # The private session bus.
    def start_bus(self):
        bus = self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                         stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise Failure("dbus-daemon printed no address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    # The private sound server: a null sink as its only (and so default) output.
    def start_sound(self):
        socket = os.path.join(self.root, "runtime", "pulse-native")
        self.spawn("pulseaudio", [
            "pulseaudio", "--daemonize=no", "-n", "--use-pid-file=no", "--exit-idle-time=-1",
            "--disable-shm=yes", "--log-target=stderr",
            f"--load=module-null-sink sink_name={SINK} rate={RATE} channels=1",
            f"--load=module-native-protocol-unix socket={socket} auth-anonymous=1",
        ])
        self.env["PULSE_SERVER"] = "unix:" + socket
        wait_for("the PulseAudio server", START_LIMIT, lambda: subprocess.run(
            ["pactl", "info"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0,
            every=0.2)
        self.recording = os.path.join(self.root, "monitor.raw")
        self.recorder = self.spawn("parec", [
            "parec", "-d", SINK + ".monitor", "--format=s16le", "--channels=1", f"--rate={RATE}", "--raw",
            "--latency-msec=50", self.recording])
        wait_for("the monitor recording", START_LIMIT, lambda: os.path.exists(self.recording))

    def recorded_samples(self):
        samples = array.array("h")
        with open(self.recording, "rb") as recording:
            data = recording.read()
        samples.frombytes(data[: len(data) - len(data) % 2])
        return samples

    def start_app(self, *arguments):
        self.runs += 1
        self.app_log = f"app-{os.path.basename(os.path.dirname(self.data))}-{self.runs}"
        command = [self.executable, *arguments]
        if self.socket_traces is not None:
            trace = os.path.join(self.root, f"sockets-{len(self.socket_traces) + 1}.txt")
            self.socket_traces.append(trace)
            command = ["strace", "-f", "-qq", "--seccomp-bpf", "-e", "trace=socket,connect", "-e", "signal=none",
                       "-o", trace, *command]
        self.app = self.spawn(self.app_log, command)
        wait_for("the application on the session bus", START_LIMIT, lambda: self.alive() and self.mpris_up(),
                 every=0.2)

    def notices(self):
        """The notices the reader's banner showed in this run, as the application logged them."""
        return [line.split(NOTICE_LINE, 1)[1] for line in self.log_text(self.app_log).splitlines()
                if NOTICE_LINE in line]

    def alive(self):
        if self.app.poll() is not None:
            raise Failure(f"the application exited early with {self.app.returncode}:\n"
                          + self.log_text(self.app_log))
        return True

    def app_pid(self):
        """The application's own process: strace's child when it runs under strace."""
        if self.socket_traces is None:
            return self.app.pid
        try:
            with open(f"/proc/{self.app.pid}/task/{self.app.pid}/children") as children:
                return int(children.read().split()[0])
        except (OSError, IndexError, ValueError):
            raise Failure("the application under strace has no process")

    def network_sockets(self):
        """The socket calls of the application's runs that reached for the network."""
        calls = []
        for trace in self.socket_traces or []:
            with open(trace, errors="replace") as lines:
                calls += [line.strip() for line in lines if "AF_INET" in line]
        return calls

    def quit_app(self):
        # strace passes the application's exit status on; a signal to strace would only detach it.
        os.kill(self.app_pid(), signal.SIGTERM)
        try:
            code = self.app.wait(QUIT_LIMIT)
        except subprocess.TimeoutExpired:
            raise Failure("the application did not quit on SIGTERM")
        if code != 0:
            raise Failure(f"the application quit with {code}:\n" + self.log_text(self.app_log))

    # MPRIS through dbus-send.
    def dbus(self, *arguments):
        done = subprocess.run(["dbus-send", "--session", "--print-reply", *arguments], env=self.env,
                              capture_output=True, text=True, timeout=30)
        return done.stdout if done.returncode == 0 else None

    def mpris_up(self):
        names = self.dbus("--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames")
        return names is not None and f'"{MPRIS_NAME}"' in names

    def player_property(self, name):
        return self.dbus(f"--dest={MPRIS_NAME}", MPRIS_PATH, "org.freedesktop.DBus.Properties.Get",
                         f"string:{PLAYER}", f"string:{name}") or ""

    def playing(self):
        return 'string "Playing"' in self.player_property("PlaybackStatus")

    def press_play(self):
        self.dbus(f"--dest={MPRIS_NAME}", MPRIS_PATH, f"{PLAYER}.Play")

    def play(self):
        """Presses Play until the player reports playing (imports under way refuse it); returns the
        moment playback was reported."""
        def started():
            self.alive()
            if not self.playing():
                self.press_play()
                wait_for_quietly(self.playing, 2)
            return self.playing() and time.monotonic()
        return wait_for("playback to start", START_LIMIT, started, every=0.2)

    # The saved record of the book.
    def record(self, stem=BOOK_STEM):
        if not os.path.exists(self.store):
            return None
        try:
            with sqlite3.connect(f"file:{self.store}?mode=ro", uri=True, timeout=5) as db:
                row = db.execute(
                    "SELECT id, planVersion, segmentIndex, segmentOffset, engineID FROM DocumentRecord "
                    "WHERE displayName = ?", (stem,)).fetchone()
        except sqlite3.Error:
            return None
        if row is None:
            return None
        return {"id": row[0], "planVersion": row[1], "position": (row[2], row[3] or 0.0), "engineID": row[4]}

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            if process.stdout:
                process.stdout.close()


def write_long_book(book_writer, folder):
    """The two-passage book, written with the starter books' own EPUB writer."""
    found = importlib.util.spec_from_file_location("starter_books", book_writer)
    writer = importlib.util.module_from_spec(found)
    found.loader.exec_module(writer)
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, LONG_BOOK_STEM + ".epub")
    writer.write_epub(path, uuid.uuid5(uuid.NAMESPACE_URL, "lumavoce/real-road/long-passages"), "en", "Contents",
                      "Two Long Passages", [("Two long passages", LONG_BOOK_LINES)])
    return path


def sound_stretches(road, first_sample, tone_only):
    """The stretches of sound since `first_sample` as (start, end) in seconds from it: blocks of
    sound (of the tone only, when asked) joined across pauses shorter than PAUSE_BLOCKS; the last
    one may still be running."""
    samples = road.recorded_samples()
    stretches = []
    start = last = None
    index = 0
    for begin in range(first_sample, len(samples) - BLOCK + 1, BLOCK):
        piece = samples[begin:begin + BLOCK]
        sounding = max(abs(sample) for sample in piece) > LOUD and (not tone_only or tone_share(piece) > TONE_SHARE)
        if sounding:
            if start is None or index - last > PAUSE_BLOCKS:
                if start is not None:
                    stretches.append((start * BLOCK / RATE, (last + 1) * BLOCK / RATE))
                start = index
            last = index
        index += 1
    ended = start is not None and index - last > PAUSE_BLOCKS
    if start is not None:
        stretches.append((start * BLOCK / RATE, (last + 1) * BLOCK / RATE))
    return stretches, ended


def check_a_relaunch_resumes_inside_the_passage(road, tone_only):
    """Plays through the first long passage and 8 s into the second, quits, relaunches and plays:
    the position must stay inside the second passage at its saved offset, and the sink must carry
    only the passage's rest before its closing pause."""
    road.start_app(road.long_book)
    wait_for("the long book imported and planned", START_LIMIT, lambda: road.alive() and (
        lambda r: r if r and r["planVersion"] > 0 else None)(road.record(LONG_BOOK_STEM)))
    before_play = len(road.recorded_samples())
    road.play()
    track = road.player_property("Metadata")
    if road.record(LONG_BOOK_STEM)["id"].replace("-", "").lower() not in track.lower():
        raise Failure("Play opened another book than the long one:\n" + track)

    # The first passage is the first stretch longer than any short line; the second is the one
    # that runs on for STOP_INTO_PASSAGE after it.
    def stopping_point():
        road.alive()
        stretches, _ = sound_stretches(road, before_play, tone_only)
        long_ones = [index for index, (start, end) in enumerate(stretches) if end - start > 5]
        if not long_ones:
            return None
        first = long_ones[0]
        later = stretches[first + 1:]
        if len(later) >= 2 and later[-1][1] - later[-1][0] >= STOP_INTO_PASSAGE:
            return stretches[first]
        return None
    first_passage = wait_for("8 s of the second long passage", ADVANCE_LIMIT + 60, stopping_point, every=0.05)
    passage_length = first_passage[1] - first_passage[0]
    road.quit_app()
    saved = road.record(LONG_BOOK_STEM)["position"]
    print(f"first passage {passage_length:.1f} s long; quit {STOP_INTO_PASSAGE:.0f} s into the second, "
          f"saved at {saved}")
    if not STOP_INTO_PASSAGE - 1.5 <= saved[1] <= STOP_INTO_PASSAGE + 2:
        raise Failure(f"quitting {STOP_INTO_PASSAGE:.0f} s into the passage saved the offset {saved[1]:.2f} s")

    road.start_app()
    before_play = len(road.recorded_samples())
    road.play()
    # The player's position: every report inside the passage lies at or after the saved offset.
    seen = []
    deadline = time.monotonic() + 6
    while time.monotonic() < deadline:
        road.alive()
        position = road.record(LONG_BOOK_STEM)["position"]
        if position[0] == saved[0]:
            seen.append(position[1])
        time.sleep(0.1)
    if not seen:
        raise Failure(f"after the relaunch the position never stood in the saved passage {saved[0]}")
    if min(seen) < saved[1] - 0.5:
        raise Failure(f"after the relaunch the passage restarted: offsets {min(seen):.2f} s and more, saved "
                      f"{saved[1]:.2f} s")

    # The recording: the first stretch after the relaunch is the passage's rest, then its pause.
    def rest():
        road.alive()
        stretches, ended = sound_stretches(road, before_play, tone_only)
        return (len(stretches) >= 2 or ended) and stretches[0]
    heard = wait_for("the rest of the passage and its closing pause", AUDIO_LIMIT + passage_length, rest,
                     every=0.2)
    rest_length = heard[1] - heard[0]
    expected = passage_length - saved[1]
    print(f"after the relaunch {rest_length:.1f} s of the passage were heard before its pause; "
          f"{expected:.1f} s were left of it")
    if abs(rest_length - expected) > REST_TOLERANCE:
        raise Failure(f"after the relaunch {rest_length:.1f} s of the passage were heard, not the {expected:.1f} s "
                      f"left after the saved offset {saved[1]:.2f} s: the passage was "
                      + ("heard again" if rest_length > expected else "cut short"))
    road.quit_app()


def can_trace_sockets():
    """Whether strace is installed and may trace here (a container may forbid ptrace)."""
    if "detect_leaks=1" in os.environ.get("ASAN_OPTIONS", ""):
        # LeakSanitizer cannot stop the threads of a traced process; the plain build keeps this check.
        print("network check skipped: the leak check cannot run under strace")
        return False
    if shutil.which("strace") is None:
        print("network check skipped: strace is not installed")
        return False
    probe = subprocess.run(["strace", "-f", "-qq", "-e", "trace=socket", "-o", os.devnull, "true"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        print("network check skipped: strace may not trace here")
        return False
    return True


def install(folder, executable, resources, model):
    """Puts the program and a copy of the resources in `folder` as an installation lays them out
    ("resources" beside the executable). The voice folder holds `model` as "model.onnx", with the
    manifest's pin of it rewritten, or no model at all."""
    program = os.path.join(folder, os.path.basename(executable))
    try:
        os.link(executable, program)
    except OSError:
        shutil.copy2(executable, program)
    copied = os.path.join(folder, "resources")
    shutil.copytree(resources, copied, symlinks=False)
    voice = os.path.join(copied, "NeuralReaderAssets")
    target = os.path.join(voice, "model.onnx")
    if os.path.exists(target):
        os.remove(target)
    if model:
        shutil.copyfile(model, target)
        with open(model, "rb") as file:
            data = file.read()
        manifest_path = os.path.join(voice, "manifest.json")
        with open(manifest_path, encoding="utf-8") as file:
            manifest = json.load(file)
        for asset in manifest["assets"]:
            if asset["path"] == "model.onnx":
                asset["bytes"] = len(data)
                asset["sha256"] = hashlib.sha256(data).hexdigest()
        with open(manifest_path, "w", encoding="utf-8") as file:
            json.dump(manifest, file, indent=4)
    return program


def tone_share(samples):
    """The share of the block's energy at TONE_HERTZ (Goertzel): near 1 for the tone voice, small
    for speech and for the start cue."""
    energy = sum(float(sample) * sample for sample in samples)
    if energy <= 0:
        return 0.0
    coefficient = 2 * math.cos(2 * math.pi * TONE_HERTZ / RATE)
    previous = before = 0.0
    for sample in samples:
        previous, before = sample + coefficient * previous - before, previous
    power = previous * previous + before * before - coefficient * previous * before
    return 2 * power / (len(samples) * energy)


def sound_blocks(road, first_sample):
    """(loud tenths of a second, those of them that carry the tone) since `first_sample`."""
    samples = road.recorded_samples()
    block = RATE // 10
    loud = tone = 0
    for start in range(first_sample, len(samples) - block + 1, block):
        piece = samples[start:start + block]
        if max(abs(sample) for sample in piece) > LOUD:
            loud += 1
            if tone_share(piece) > TONE_SHARE:
                tone += 1
    return loud, tone


def check_missing_voice_notice(road):
    notices = road.notices()
    if len(notices) != 1:
        raise Failure(f"the notice of the missing natural voice was shown {len(notices)} times in one opening: "
                      f"{notices}")
    notice = notices[0]
    if not notice.startswith(NOT_INSTALLED) or SETUP_COMMAND not in notice:
        raise Failure(f"the notice does not say plainly that the natural voice is missing and how to get it: "
                      f"{notice}")
    if "[" in notice or "]" in notice:
        raise Failure(f"the notice carries a diagnostic code: {notice}")
    print(f"notice shown once: {notice}")


def wait_for_quietly(check, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.1)
    return False


def loud_after(road, first_sample):
    samples = road.recorded_samples()
    for index in range(first_sample, len(samples)):
        if abs(samples[index]) > LOUD:
            return index
    return None


def sounding_seconds(road, first_sample):
    """How long the sink carried sound since `first_sample`, in tenths of a second with sound."""
    samples = road.recorded_samples()
    block = RATE // 10
    loud = 0
    for start in range(first_sample, len(samples) - block + 1, block):
        if max(abs(sample) for sample in samples[start:start + block]) > LOUD:
            loud += 1
    return loud / 10


def drive_without_model(road, executable, resources):
    road.begin("without-model", executable, resources)

    # First start: the file as a file manager hands it over.
    road.start_app(road.book)
    record = wait_for("the book imported and planned", START_LIMIT,
                      lambda: road.alive() and (lambda r: r if r and r["planVersion"] > 0 else None)(road.record()))
    reading = os.path.join(road.data, record["id"].upper() + ".reading.json")
    wait_for("the book's reading file", START_LIMIT, lambda: os.path.exists(reading) or os.path.exists(
        os.path.join(road.data, record["id"].lower() + ".reading.json")))
    start_position = record["position"]

    before_play = len(road.recorded_samples())
    pressed = time.monotonic()
    road.play()
    track = road.player_property("Metadata")
    if record["id"].replace("-", "").lower() not in track.lower():
        raise Failure("Play opened another book than the imported one:\n" + track)

    sound_at = wait_for("audio on the sink", AUDIO_LIMIT, lambda: road.alive() and loud_after(road, before_play))
    first_sound = (sound_at - before_play) / RATE
    print(f"first audio {first_sound:.2f} s of recording after Play "
          f"({time.monotonic() - pressed:.2f} s of real time to notice it)")

    # The spoken line moves on: the saved position passes two segments beyond where it began.
    moved = wait_for("the saved position to advance", ADVANCE_LIMIT, lambda: road.alive() and (
        lambda r: r if r and r["position"][0] >= start_position[0] + 2 else None)(road.record()))
    print(f"position moved from {start_position} to {moved['position']}")
    if not road.playing():
        raise Failure("playback stopped on its own: " + road.log_text(road.app_log))

    # More than a start cue: the system voice itself went out through the sink, and no tone. The
    # recorder reads the sink a little behind the player, more so on a busy machine, so what was
    # played gets a moment to arrive before it is counted.
    wait_for_quietly(lambda: road.alive() and sound_blocks(road, before_play)[0] >= 20, AUDIO_LIMIT)
    loud, tone = sound_blocks(road, before_play)
    spoken = loud / 10
    if spoken < 2:
        raise Failure(f"only {spoken:.1f} s of sound reached the sink while the position advanced")
    if tone:
        raise Failure(f"{tone / 10:.1f} s of a {TONE_HERTZ:.0f} Hz tone without any voice model")
    print(f"{spoken:.1f} s of sound on the sink")
    check_missing_voice_notice(road)

    road.quit_app()
    saved = road.record()["position"]
    if saved < moved["position"]:
        raise Failure(f"quitting saved {saved}, behind the position {moved['position']} reached while playing")
    print(f"saved on quit: {saved}")

    # Second start: no file; Play carries on from the saved position, not from the start.
    road.start_app()
    if road.record()["position"] != saved:
        raise Failure(f"the second start changed the saved position to {road.record()['position']}")
    before_play = len(road.recorded_samples())
    road.play()
    wait_for("audio on the sink after the second start", AUDIO_LIMIT,
             lambda: road.alive() and loud_after(road, before_play))
    road.quit_app()
    resumed = road.record()["position"]
    if resumed[0] < saved[0]:
        raise Failure(f"the second start read from {resumed}, before the saved position {saved}")
    print(f"second start carried on: saved {saved}, then {resumed}")
    check_missing_voice_notice(road)
    check_a_relaunch_resumes_inside_the_passage(road, tone_only=False)
    check_missing_voice_notice(road)


def drive_with_model(road, executable, resources, model):
    road.begin("with-model", executable, resources, model)
    road.start_app(road.book)
    record = wait_for("the book imported and planned", START_LIMIT,
                      lambda: road.alive() and (lambda r: r if r and r["planVersion"] > 0 else None)(road.record()))
    if record["position"][0] != 0:
        raise Failure(f"a new book opened at {record['position']}, not at its first passage")

    before_play = len(road.recorded_samples())
    pressed = time.monotonic()
    road.play()

    # The neural engine's tone, not a voice and not the start cue, reaches the sink.
    def toned():
        road.alive()
        loud, tone = sound_blocks(road, before_play)
        return tone >= 5 and (loud, tone)
    loud, tone = wait_for("the neural engine's tone on the sink", NEURAL_AUDIO_LIMIT, toned, every=0.5)
    print(f"neural engine: {tone / 10:.1f} s of its tone among {loud / 10:.1f} s of sound, "
          f"{time.monotonic() - pressed:.2f} s after Play")
    # It reads on: the saved position passes the first passages, still in the tone.
    moved = wait_for("the saved position to advance", ADVANCE_LIMIT, lambda: road.alive() and (
        lambda r: r if r and r["position"][0] >= 2 else None)(road.record()))
    if not road.playing():
        raise Failure("playback stopped on its own: " + road.log_text(road.app_log))
    loud, tone = sound_blocks(road, before_play)
    print(f"position moved to {moved['position']}; {tone / 10:.1f} s of tone among {loud / 10:.1f} s of sound")
    if tone < loud - 15:
        raise Failure(f"only {tone / 10:.1f} s of the {loud / 10:.1f} s of sound was the neural engine's tone")
    notices = road.notices()
    if notices:
        raise Failure(f"the neural engine gave way to another voice: {notices}")
    road.quit_app()
    print("no notice: the neural engine read from the first passage on")
    check_a_relaunch_resumes_inside_the_passage(road, tone_only=True)
    if road.notices():
        raise Failure(f"the neural engine gave way to another voice after the relaunch: {road.notices()}")


def drive_mixed_script(road, executable, resources, book):
    road.begin("mixed-script", executable, resources)
    road.start_app(book)
    wait_for("the mixed-script book imported and planned", START_LIMIT, lambda: road.alive() and (
        lambda r: r if r and r["planVersion"] > 0 else None)(road.record(MIXED_STEM)))

    before_play = len(road.recorded_samples())
    # Play opens the book; presses during the import are refused, so it is pressed until the
    # book's notice is shown.
    def noticed():
        road.alive()
        if not road.notices():
            road.press_play()
            wait_for_quietly(road.notices, 2)
        return road.notices()
    notices = wait_for("the book's notice", START_LIMIT, noticed, every=0.2)
    if notices != [CHOICE_NOTICE]:
        raise Failure(f"the mixed-script book did not ask for a choice of language: {notices}")
    print(f"notice shown: {notices[0]}")

    # Play again, now that the book is open: still no voice may read it.
    road.press_play()
    time.sleep(4)
    road.alive()
    if road.playing():
        raise Failure("a voice reads the mixed-script book: " + road.log_text(road.app_log))
    spoken = sounding_seconds(road, before_play)
    # A start cue may sound while the first passage is prepared; speech would go on for seconds.
    if spoken > 1.5:
        raise Failure(f"{spoken:.1f} s of sound reached the sink from a book no voice may read")
    engine = road.record(MIXED_STEM)["engineID"]
    if engine and (engine.startswith("apple.system") or engine.startswith("kokoro")):
        raise Failure(f"the mixed-script book was recorded as read by {engine}")
    print(f"no voice read it: {spoken:.1f} s of sound, engine {engine!r}")
    road.quit_app()


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    for program in ("dbus-daemon", "dbus-send", "pulseaudio", "pactl", "parec"):
        if shutil.which(program) is None:
            print(f"skipped: {program} is not installed")
            return 77
    executable, road_voice, resources, model, book_writer = (os.path.abspath(a) for a in sys.argv[1:])
    # Beside the build, so that the programs can be linked rather than copied.
    root = tempfile.mkdtemp(prefix="lumavoce-real-road-", dir=os.getcwd())
    road = Road(book_writer, root)
    began = time.monotonic()
    try:
        road.start_bus()
        road.start_sound()
        drive_without_model(road, executable, resources)
        drive_with_model(road, road_voice, resources, model)
        drive_mixed_script(road, executable, resources, road.write_mixed_book(book_writer))
        if road.socket_traces is not None:
            network = road.network_sockets()
            if network:
                raise Failure("the application reached for the network:\n" + "\n".join(network[:10]))
            print(f"no network socket in {len(road.socket_traces)} runs of the application")
    except Failure as failure:
        print(f"FAILED: {failure}\n(its folder is kept: {root})", file=sys.stderr)
        for name in list(road.logs):
            print(f"--- {name} log ---\n{road.log_text(name)[-4000:]}", file=sys.stderr)
        return 1
    finally:
        road.stop_all()
    print(f"whole road {time.monotonic() - began:.1f} s")
    shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
