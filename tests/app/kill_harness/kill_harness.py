#!/usr/bin/python3
"""Stops the whole application with SIGKILL at random moments and checks that the library holds.

Usage: kill_harness.py LUMAVOCE_DESKTOP BOOK_WRITER [--trials N] [--pairs N] [--seed S]

Kill trials share one private data folder. First, once: two books are imported and given
highlights, the caches are cleared, the library file is emptied, and the next start must bring
every book back under its name with its highlights. Then each trial starts the executable
(offscreen, private XDG folders, LUMAVOCE_DATA_DIR) to import generated books named on its command
line, to remove books, to play one or to clear the caches, kills it with SIGKILL after a random
delay, notes what the folder had published (inbox entries and library rows) and its managed
copies, empties the library file now and then (always after clearing the caches), starts it again
until it has settled, ends it with SIGTERM and checks:

- the database passes PRAGMA integrity_check and has no duplicate identifier;
- every library row has its managed copy, of its recorded size and, when recorded, its SHA-256,
  and a plan cache that decodes and names the book (books that came through the inbox always
  have one; starter books get theirs when first opened);
- every book published before the kill is in the library or in the inbox (a waiting entry, or a
  failed one with its reason), under the name it had; books of a removal may have gone;
- no managed copy of a book leaves "Documents" unless the trial removed books, and no highlights
  file is deleted while a copy of its book is anywhere in the data folder;
- no copy in "InterruptedImports" belongs to a book of the library, and every managed copy
  belongs to a row or an inbox entry;
- no staging copy, staging folder, half-removed entry, parking folder or temporary of an inbox
  entry is left.

Pair trials start two processes at once on a fresh data folder, with one runtime folder or two:
one must own the library and the other forward its file or report the library in use (exit 3),
and no copy may be lost.

Exits 0 when every trial holds, 1 with a report otherwise, 77 when a needed program is missing.
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import uuid
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "pdf"))
from pdf_objects import pdf_file  # noqa: E402

SETTLE_LIMIT = 60
QUIT_LIMIT = 15
IN_USE_STATUS = 3


class Failure(Exception):
    pass


def write_pdf(path, title, paragraphs):
    """A small text PDF: one page per paragraph, Helvetica, uncompressed content."""
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    pages_id = len(objects) + 1
    add(b"")  # pages, filled below
    kids = []
    for paragraph in [title] + paragraphs:
        words, lines, line = paragraph.split(), [], ""
        for word in words:
            if len(line) + len(word) > 70:
                lines.append(line)
                line = ""
            line = (line + " " + word).strip()
        lines.append(line)
        text = "BT /F1 12 Tf 72 720 Td 16 TL " + " ".join(
            "(" + l.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ") '" for l in lines) + " ET"
        content = add(b"<< /Length %d >>\nstream\n" % len(text) + text.encode("latin-1") + b"\nendstream")
        kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                        b"/Resources << /Font << /F1 %d 0 R >> >> >>" % (pages_id, content, font)))
    objects[pages_id - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (
        b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    catalog = add(b"<< /Type /Catalog /Pages %d 0 R >>" % pages_id)
    with open(path, "wb") as file:
        file.write(pdf_file(objects, catalog))


class Harness:
    def __init__(self, executable, book_writer, root, rng):
        self.executable = executable
        self.root = root
        self.rng = rng
        self.books = os.path.join(root, "books")
        os.makedirs(self.books)
        subprocess.run([sys.executable, book_writer, self.books], check=True, stdout=subprocess.DEVNULL, timeout=60)
        with open(os.path.join(self.books, "catalog.json"), "rb") as catalog:
            self.starters = {str(book["id"]).lower() for book in json.load(catalog).get("books", [])
                             if isinstance(book, dict) and "id" in book}
        self.sources = [os.path.join(self.books, name) for name in sorted(os.listdir(self.books))
                        if name.endswith(".epub")][:6]
        for number in range(3):
            path = os.path.join(self.books, f"generated-{number}.pdf")
            write_pdf(path, f"Generated book {number}", [
                f"This is page {page} of a small generated book, written for the kill trials. "
                "It holds a few plain sentences so that extraction and planning have work to do."
                for page in range(1, 4 + number)])
            self.sources.append(path)
        self.counter = 0

    def environment(self, data, runtime, **extra):
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "SESSION_MANAGER"):
            env.pop(name, None)
        home = os.path.join(self.root, "home")
        for name in ("config", "cache", "share"):
            os.makedirs(os.path.join(home, name), exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update({
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_DATA_HOME": os.path.join(home, "share"),
            "XDG_RUNTIME_DIR": runtime,
            "LUMAVOCE_DATA_DIR": data,
            "QT_QPA_PLATFORM": "offscreen",
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.root, "no-bus"),
        })
        env.update(extra)
        return env

    def start(self, data, runtime, arguments=(), log="app", **extra):
        """Starts the application; its `ready` attribute names the file it makes once the library
        is open and repaired."""
        log_file = open(os.path.join(self.root, log + ".log"), "ab")
        self.starts = getattr(self, "starts", 0) + 1
        ready = os.path.join(self.root, f"ready-{self.starts}")
        process = subprocess.Popen([self.executable, *arguments],
                                   env=self.environment(data, runtime, LUMAVOCE_TEST_READY_FILE=ready, **extra),
                                   stdout=log_file, stderr=log_file, stdin=subprocess.DEVNULL)
        log_file.close()
        process.ready = ready
        return process

    def fresh_books(self, count):
        paths = []
        for _ in range(count):
            self.counter += 1
            source = self.rng.choice(self.sources)
            stem = f"book-{self.counter:04d}"
            path = os.path.join(self.books, stem + os.path.splitext(source)[1])
            shutil.copyfile(source, path)
            paths.append(path)
        return paths


def wait_for(limit, check, every=0.05):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(every)
    return False


def stop(process, quit_limit=QUIT_LIMIT):
    """SIGTERM and wait; a process that does not end is killed and reported."""
    if process.poll() is not None:
        return True
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(quit_limit)
        return True
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return False


def kill(process):
    if process.poll() is None:
        process.kill()
    process.wait()


# The folder as the checks see it.

def inbox_entries(data):
    inbox = os.path.join(data, "ImportInbox")
    entries = {}
    if not os.path.isdir(inbox):
        return entries
    for name in os.listdir(inbox):
        folder = os.path.join(inbox, name)
        if name.startswith(".") or not os.path.isdir(folder):
            continue
        try:
            with open(os.path.join(folder, "entry.json"), "rb") as file:
                entry = json.loads(file.read())
        except (OSError, ValueError):
            entry = {}
        entry["folder"] = name
        entry["cancelled"] = name.endswith(".cancelled")
        entries[name.split(".")[0].upper()] = entry
    return entries


def library_rows(data, snapshot=False):
    """The integrity check and the rows of the library file. A snapshot reads a copy, so that a
    journal the killed process left is rolled back there and never in the library itself."""
    store = os.path.join(data, "Library.store")
    if not os.path.exists(store) or os.path.getsize(store) == 0:
        return None, []
    if snapshot:
        with tempfile.TemporaryDirectory() as copy:
            for suffix in ("", "-journal", "-wal"):
                if os.path.exists(store + suffix):
                    shutil.copyfile(store + suffix, os.path.join(copy, "Library.store" + suffix))
            return library_rows_of(os.path.join(copy, "Library.store"), "rw")
    return library_rows_of(store, "ro")


def library_rows_of(store, mode):
    with sqlite3.connect(f"file:{store}?mode={mode}", uri=True, timeout=5) as db:
        check = db.execute("PRAGMA integrity_check").fetchall()
        columns = [row[1] for row in db.execute("PRAGMA table_info(DocumentRecord)")]
        if not columns:
            return check, []
        rows = [dict(zip(columns, row)) for row in db.execute("SELECT * FROM DocumentRecord")]
    return check, rows


def published(data):
    """Identifiers of the books the folder holds: library rows and inbox entries (an entry's
    identifier becomes its book's), and the rows' names."""
    _, rows = library_rows(data, snapshot=True)
    return ({row["id"].upper() for row in rows}, set(inbox_entries(data)),
            {row["id"].upper(): row["displayName"] for row in rows})


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for chunk in iter(lambda: file.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def managed_copies(data):
    """The identifiers of the managed copies in "Documents"."""
    documents = os.path.join(data, "Documents")
    if not os.path.isdir(documents):
        return set()
    return {os.path.splitext(name)[0] for name in os.listdir(documents)
            if not name.startswith(".") and os.path.splitext(name)[1] in (".pdf", ".epub")}


def copies_anywhere(data):
    """The identifiers (lower case) of the books of which some copy is in the data folder."""
    books = set(managed_copies(data))
    for folder in ("PendingRemoval",):
        path = os.path.join(data, folder)
        if os.path.isdir(path):
            books |= {name.lower() for name in os.listdir(path)}
    recovery = os.path.join(data, "InterruptedImports")
    if os.path.isdir(recovery):
        for batch in os.listdir(recovery):
            books |= {name.lower() for name in os.listdir(os.path.join(recovery, batch))}
    return books | {key.lower() for key in inbox_entries(data)}


def highlights_path(data, book):
    return os.path.join(data, "Highlights", book.lower() + ".highlights.json")


def give_highlights(data, books):
    """An (empty) highlights file for each book that has none; gives the books that have one."""
    os.makedirs(os.path.join(data, "Highlights"), mode=0o700, exist_ok=True)
    for book in books:
        path = highlights_path(data, book)
        if not os.path.exists(path):
            with open(path, "w") as file:
                file.write("[]")
    return {book.lower() for book in books}


def check_kept(data, copies_before, highlighted, removal):
    """No managed copy left "Documents" unless books were removed; no highlights file went while a
    copy of its book is still in the data folder."""
    problems = []
    if not removal:
        for book in sorted(copies_before - managed_copies(data)):
            problems.append(f"managed copy of {book} left Documents")
    anywhere = copies_anywhere(data)
    for book in sorted(highlighted):
        if book in anywhere and not os.path.exists(highlights_path(data, book)):
            problems.append(f"highlights of {book} deleted while its copy remains")
    return problems


def check_folder(data, must_hold, removable, planned=frozenset(), starters=frozenset(), previous_orphans=frozenset(),
                 orphans=None, names=None):
    problems = []
    orphans = set() if orphans is None else orphans
    check, rows = library_rows(data)
    if check is not None and check != [("ok",)]:
        problems.append(f"integrity_check: {check}")
    ids = [row["id"].upper() for row in rows]
    if len(ids) != len(set(ids)):
        problems.append("duplicate identifiers in the library")
    documents = os.path.join(data, "Documents")
    for row in rows:
        book = row["id"].lower()
        extension = "epub" if row["filePath"].lower().endswith("epub") else "pdf"
        copy = os.path.join(documents, f"{book}.{extension}")
        if not os.path.isfile(copy):
            problems.append(f"{row['displayName']}: no managed copy")
            continue
        if os.path.getsize(copy) != row["fileSizeBytes"]:
            problems.append(f"{row['displayName']}: copy of {os.path.getsize(copy)} bytes, record says "
                            f"{row['fileSizeBytes']}")
        if row.get("sha256") and sha256_of(copy) != row["sha256"]:
            problems.append(f"{row['displayName']}: copy does not match its digest")
        plan = os.path.join(data, f"{book.upper()}.reading.json")
        # Imports plan at once; a starter book is planned when it is first opened.
        if not os.path.exists(plan) and book.upper() not in planned:
            continue
        try:
            with open(plan, "rb") as file:
                decoded = json.loads(file.read())
            if str(decoded.get("documentID", "")).upper() != book.upper():
                problems.append(f"{row['displayName']}: plan names another book")
        except (OSError, ValueError) as error:
            problems.append(f"{row['displayName']}: plan cache unusable ({error})")

    entries = inbox_entries(data)
    for key, entry in entries.items():
        if not entry.get("id"):
            problems.append(f"inbox entry {entry['folder']}: unreadable description")
        folder = os.path.join(data, "ImportInbox", entry["folder"])
        names = set(os.listdir(folder))
        if names == {"entry.json"}:
            problems.append(f"inbox entry {entry['folder']}: removal left half done")
        if any(".tmp-" in name for name in names):
            problems.append(f"inbox entry {entry['folder']}: temporary left")

    for book in sorted(must_hold - removable):
        if book not in ids and book not in entries:
            problems.append(f"{book}: published before the kill, now neither in the library nor in the inbox")
        elif book in entries and entries[book].get("lastError") is None and not entries[book]["cancelled"]:
            problems.append(f"{book}: still waiting in the inbox after the restart settled")
    # A book keeps the name its import gave it, even when the library was rebuilt from its copy.
    for row in rows:
        before = (names or {}).get(row["id"].upper())
        if before is not None and row["displayName"] != before:
            problems.append(f"{row['id']}: named \"{row['displayName']}\", was \"{before}\"")

    recovery = os.path.join(data, "InterruptedImports")
    library = {row["id"].lower() for row in rows}
    if os.path.isdir(recovery):
        for batch in os.listdir(recovery):
            for book in os.listdir(os.path.join(recovery, batch)):
                if book in library and any(name.startswith("document.") for name in
                                           os.listdir(os.path.join(recovery, batch, book))):
                    problems.append(f"{book}: secured in InterruptedImports although it is in the library")
    waiting = {key.lower() for key in entries}
    if os.path.isdir(documents):
        for name in os.listdir(documents):
            if name.endswith(".importing"):
                problems.append(f"staging copy {name} left")
                continue
            stem = os.path.splitext(name)[0]
            if stem not in library and stem not in waiting:
                orphans.add(stem)
                # A starter book whose delivery the quit cut off is adopted at the next start;
                # only one still orphaned a start later is lost.
                if stem not in starters or stem in previous_orphans:
                    problems.append(f"managed copy {name} belongs to no book")
    inbox = os.path.join(data, "ImportInbox")
    if os.path.isdir(inbox):
        for name in os.listdir(inbox):
            if name.endswith(".staging"):
                problems.append(f"inbox staging folder {name} left")
    parking = os.path.join(data, "PendingRemoval")
    if os.path.isdir(parking) and os.listdir(parking):
        problems.append(f"parking folders left: {os.listdir(parking)}")
    return problems


def settled(data, process):
    """The library is open and no import runs: nothing waits in the inbox (entries are imported or
    failed)."""
    if process.poll() is not None:
        return True
    if not os.path.exists(process.ready):
        return False
    entries = inbox_entries(data)
    if any(not entry.get("lastError") and not entry["cancelled"] for entry in entries.values()):
        return False
    documents = os.path.join(data, "Documents")
    if not os.path.isdir(documents):
        return True
    names = os.listdir(documents)
    if any(name.endswith(".importing") for name in names):
        return False
    # A starter book being delivered has its copy a moment before its row.
    try:
        _, rows = library_rows(data)
    except sqlite3.Error:
        return False
    owned = {row["id"].lower() for row in rows} | {key.lower() for key in entries}
    return all(os.path.splitext(name)[0] in owned for name in names)


def plan_caches(data):
    return [name for name in os.listdir(data) if name.endswith(".reading.json")]


def rebuild_after_cleared_caches(harness, data, runtime, report):
    """Books with highlights, caches cleared, the library file emptied: the next start brings
    every book back under its name, with its highlights."""
    problems = []
    books = harness.fresh_books(2)
    wanted = {os.path.splitext(os.path.basename(book))[0] for book in books}
    process = harness.start(data, runtime, books)

    def imported():
        if not os.path.exists(os.path.join(data, "Library.store")):
            return False
        _, rows = library_rows(data)
        return wanted <= {row["displayName"] for row in rows} and settled(data, process)

    if not wait_for(SETTLE_LIMIT, imported, every=0.1):
        problems.append(f"not imported within {SETTLE_LIMIT} s: {sorted(wanted)}")
    stop(process)
    _, rows = library_rows(data)
    names = {row["id"].upper(): row["displayName"] for row in rows}
    highlighted = give_highlights(data, names)
    process = harness.start(data, runtime, LUMAVOCE_TEST_CLEAR_CACHES="1")
    if not wait_for(SETTLE_LIMIT, lambda: os.path.exists(process.ready) and not plan_caches(data)):
        problems.append("the caches were not cleared")
    stop(process)
    os.truncate(os.path.join(data, "Library.store"), 0)
    process = harness.start(data, runtime)
    if not wait_for(SETTLE_LIMIT, lambda: settled(data, process)):
        problems.append("the start after the damage did not settle")
    stop(process)
    _, rows = library_rows(data)
    after = {row["id"].upper(): row["displayName"] for row in rows}
    for book, name in names.items():
        if after.get(book) != name:
            problems.append(f"{name} ({book}) came back as {after.get(book)}")
    problems += check_kept(data, set(), highlighted, False)
    if os.path.isdir(os.path.join(data, "InterruptedImports")):
        problems.append("a book's copy was secured instead of adopted")
    if problems:
        report.append("rebuild after cleared caches:\n  " + "\n  ".join(problems))
    return len(problems) > 0


def kill_trials(harness, trials, report):
    data = os.path.join(harness.root, "library")
    runtime = os.path.join(harness.root, "runtime")
    outcomes = {"import": 0, "removal": 0, "playback": 0, "caches": 0}
    actions = list(outcomes)
    failures = 0
    imported = set()
    orphans = set()
    highlighted = set()
    if trials > 0 and rebuild_after_cleared_caches(harness, data, runtime, report):
        failures += 1
    for trial in range(trials):
        action = harness.rng.choices(actions, weights=[5, 3, 2, 1])[0]
        outcomes[action] += 1
        if action == "import":
            books = harness.fresh_books(harness.rng.randint(1, 3))
            process = harness.start(data, runtime, books)
            delay = harness.rng.uniform(0.05, 2.0)
        elif action == "removal":
            process = harness.start(data, runtime, LUMAVOCE_TEST_REMOVE_BOOKS="1")
            delay = harness.rng.uniform(0.05, 1.5)
        elif action == "caches":
            process = harness.start(data, runtime, LUMAVOCE_TEST_CLEAR_CACHES="1")
            delay = harness.rng.uniform(0.1, 2.0)
        else:
            process = harness.start(data, runtime, LUMAVOCE_TEST_PLAY="1")
            delay = harness.rng.uniform(0.1, 2.0)
        time.sleep(delay)
        kill(process)
        rows, waiting, names = published(data)
        # Cleared caches: a book is planned again when it opens; only imports still to come
        # bring their plan with them.
        if action == "caches":
            imported = set()
        imported |= waiting
        must_hold = rows | waiting
        removable = rows if action == "removal" else set()
        # Copies of books: every managed copy but one whose import waits in the inbox (that
        # import may still fail and take its copy away).
        copies_before = managed_copies(data) - {key.lower() for key in waiting}
        # Now and then the library file is lost as a full disk or a sync tool loses it, and
        # always after the caches were cleared: every book must come back from its copy.
        damaged = (action == "caches" or harness.rng.random() < 0.1) and os.path.exists(
            os.path.join(data, "Library.store"))
        if damaged:
            os.truncate(os.path.join(data, "Library.store"), 0)
            action += ", library file emptied"

        process = harness.start(data, runtime)
        if not wait_for(SETTLE_LIMIT, lambda: settled(data, process)):
            report.append(f"trial {trial} ({action}): the restart did not settle within {SETTLE_LIMIT} s")
        # Let the start-up work after the imports (plans, saves) end before the quit.
        time.sleep(0.2)
        if process.poll() is not None:
            report.append(f"trial {trial} ({action}): the restart exited early with {process.returncode}")
        elif not stop(process):
            report.append(f"trial {trial} ({action}): the restart did not quit on SIGTERM")
        previous_orphans, orphans = orphans, set()
        problems = check_folder(data, must_hold, removable, imported, harness.starters, previous_orphans, orphans,
                                names)
        problems += check_kept(data, copies_before, highlighted, action.startswith("removal"))
        _, settled_rows = library_rows(data)
        highlighted |= give_highlights(data, {row["id"] for row in settled_rows})
        if problems:
            failures += 1
            report.append(f"trial {trial} ({action}, killed after {delay:.2f} s):\n  " + "\n  ".join(problems))
    return outcomes, failures


def pair_trials(harness, pairs, report):
    failures = 0
    outcomes = {"forwarded": 0, "in use": 0}
    for trial in range(pairs):
        data = os.path.join(harness.root, f"pair-{trial}")
        shared = trial % 2 == 0
        runtimes = [os.path.join(harness.root, f"pair-runtime-{trial}-{n}") for n in range(2)]
        if shared:
            runtimes[1] = runtimes[0]
        books = harness.fresh_books(2)
        first = harness.start(data, runtimes[0], [books[0]], log="pair")
        second = harness.start(data, runtimes[1], [books[1]], log="pair")
        processes = [first, second]
        problems = []
        if not wait_for(SETTLE_LIMIT, lambda: any(p.poll() is not None for p in processes)):
            problems.append("both processes kept running")
        ended = [p for p in processes if p.poll() is not None]
        running = [p for p in processes if p.poll() is None]
        if len(running) != 1:
            problems.append(f"{len(running)} processes own the library")
        forwarded = False
        for p in ended:
            if p.returncode == 0:
                forwarded = True
                outcomes["forwarded"] += 1
            elif p.returncode == IN_USE_STATUS:
                outcomes["in use"] += 1
            else:
                problems.append(f"the second process exited with {p.returncode}")
        if running:
            owner = running[0]
            wanted = {os.path.splitext(os.path.basename(books[processes.index(owner)]))[0]}
            if forwarded:
                wanted.add(os.path.splitext(os.path.basename(books[1 - processes.index(owner)]))[0])

            def imported():
                _, rows = library_rows(data) if os.path.exists(os.path.join(data, "Library.store")) else (None, [])
                return wanted <= {row["displayName"] for row in rows} and settled(data, owner)

            try:
                if not wait_for(SETTLE_LIMIT, imported, every=0.1):
                    problems.append(f"not imported within {SETTLE_LIMIT} s: {sorted(wanted)}")
            except sqlite3.Error as error:
                problems.append(f"library unreadable: {error}")
            if not stop(owner):
                problems.append("the owner did not quit on SIGTERM")
        for p in processes:
            kill(p)
        problems += check_folder(data, set(), set())
        if os.path.isdir(os.path.join(data, "InterruptedImports")):
            problems.append("a copy was secured as interrupted: two processes worked on one library")
        if problems:
            failures += 1
            report.append(f"pair {trial} ({'one runtime folder' if shared else 'two runtime folders'}):\n  "
                          + "\n  ".join(problems))
        shutil.rmtree(data, ignore_errors=True)
    return outcomes, failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("executable")
    parser.add_argument("book_writer")
    parser.add_argument("--trials", type=int, default=50)
    parser.add_argument("--pairs", type=int, default=0)
    parser.add_argument("--seed", type=int, default=None)
    arguments = parser.parse_args()
    seed = arguments.seed if arguments.seed is not None else random.randrange(1 << 30)
    rng = random.Random(seed)
    root = tempfile.mkdtemp(prefix="lumavoce-kill-")
    report = []
    started = time.monotonic()
    try:
        harness = Harness(arguments.executable, arguments.book_writer, root, rng)
        kills, kill_failures = kill_trials(harness, arguments.trials, report)
        pairs, pair_failures = pair_trials(harness, arguments.pairs, report)
    finally:
        elapsed = time.monotonic() - started
    print(f"seed {seed}: {arguments.trials} kill trials {kills}, {kill_failures} failed; "
          f"{arguments.pairs} pair trials {pairs}, {pair_failures} failed; {elapsed:.0f} s")
    if report:
        print("\n".join(report))
        print(f"logs and folders kept in {root}")
        return 1
    shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
