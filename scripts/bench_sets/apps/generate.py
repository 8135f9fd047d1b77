#!/usr/bin/env python3
"""Makes the application-screen picture set: real Debian programs under Xvfb, screenshotted and cropped.

Usage: generate.py --part dev|test|banners-dev|displays-dev|terminals-dev [--out DIR] [--scale F] [--only FAMILY]

Terminals (xterm with core and Xft fonts, rxvt-unicode), GTK 3 and Qt 5 windows, desktop clocks (xclock,
dclock, tty-clock under faketime), block-letter banners (toilet, figlet) and mpv's on-screen display show texts
that this script chooses. Where each text is drawn is found by drawing the screen once more with that text
left out (spaces in a terminal, a transparent colour in a toolkit) and comparing the two screenshots. Each
picture is a crop such as a user drags around a text: tight, loose, or taking in a neighbouring label or
icon. A crop never cuts through a time-like text; its expected texts are the clock times wholly inside it, in
reading order. Texts go to one part or the other by a hash, so the parts share none; the seeds differ too.

Writes DIR/NNNN.png and DIR/labels.jsonl (file, expected, width, height, tags).
"""
import argparse
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import zlib

import numpy as np
from PIL import Image
import Xlib.error
from Xlib import X, display as xdisplay

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
SCREEN = (1600, 1000)
SEEDS = {"dev": 41017, "test": 73921, "banners-dev": 41029, "displays-dev": 41039, "terminals-dev": 41047}
# banners-dev: a dev part of block-letter banners only (every toilet and figlet font), for tuning the reading of
# banners on more of them than the dev part holds; it draws dev texts.
# displays-dev: a dev part of the clock displays (desktop clocks, Qt's LCD number) and mpv's on-screen display
# only, for the same reason; it draws dev texts.
# terminals-dev: a dev part of the terminals' screens only (xterm and rxvt-unicode, core and Xft fonts, no
# banners), for the same reason; it draws dev texts.
PART_BIT = {"dev": 0, "test": 1, "banners-dev": 0, "displays-dev": 0, "terminals-dev": 0}

# The worker's rule for a clock time, on a text trimmed of blanks.
CLOCK_TIME = re.compile("[-\u2212\u2013]?[0-9\uff2fO]{1,3}:[0-9]{2}([.,][0-9]{1,3})?")
TIME_LIKE = re.compile("[0-9]:[0-9]")

# Families the clock-text networks were trained on (scripts/install_dependencies.sh): a picture in one of them
# is tagged fontset:training, any other fontset:unseen.
TRAINING_FAMILIES = {
    "DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", "Liberation Sans", "Liberation Mono", "Liberation Serif",
    "Noto Mono", "FreeSans", "FreeMono", "FreeSerif", "Roboto", "Open Sans", "Lato", "Cantarell", "Arimo",
    "Cousine", "Tinos", "Carlito", "Hack", "Inconsolata", "JetBrains Mono", "DSEG7 Classic",
}

# Xft families for terminals and toolkits; the second list only ever appears in the test part.
MONO_FAMILIES = ["DejaVu Sans Mono", "Liberation Mono", "Hack", "JetBrains Mono", "Inconsolata", "Fira Code",
                 "Go Mono", "Anonymous Pro", "League Mono", "Fantasque Sans Mono", "IBM 3270"]
MONO_FAMILIES_TEST_ONLY = ["Mononoki", "Agave"]
SANS_FAMILIES = ["Cantarell", "DejaVu Sans", "Liberation Sans", "Noto Sans", "Clear Sans", "Cabin", "Karla",
                 "Go", "Noto Serif"]
SANS_FAMILIES_TEST_ONLY = ["Comfortaa", "B612"]
CORE_FONTS = {"misc-fixed-6x13": "fixed", "misc-9x15": "9x15", "misc-6x10": "6x10", "misc-7x14": "7x14",
              "misc-8x13": "8x13", "misc-10x20": "10x20", "misc-12x24": "12x24",
              "adobe-courier-14": "-adobe-courier-medium-r-normal--14-*-*-*-*-*-iso10646-1",
              "adobe-courier-bold-18": "-adobe-courier-bold-r-normal--18-*-*-*-*-*-iso10646-1",
              "b&h-lucidatypewriter-12": "-b&h-lucidatypewriter-medium-r-normal-sans-12-*-*-*-*-*-iso10646-1"}
CORE_FONTS_TEST_ONLY = {"terminus-16": "-xos4-terminus-medium-r-normal--16-*-*-*-*-*-iso10646-1",
                        "terminus-bold-20": "-xos4-terminus-bold-r-normal--20-*-*-*-*-*-iso10646-1"}

TERMINAL_COLOURS = [("black", "white", "light"), ("white", "black", "dark"), ("#d0d0d0", "#1c1c1c", "dark"),
                    ("#33ff66", "black", "colour"), ("#839496", "#002b36", "colour"),
                    ("#202020", "#fdf6e3", "light"), ("#ffb000", "#101010", "colour")]


# --- texts -------------------------------------------------------------------------------------------------

class Texts:
    """Random texts of one part: a clock time or a negative belongs to the part its hash names."""

    def __init__(self, rng, part):
        self.rng = rng
        self.bit = PART_BIT[part]

    def _mine(self, text):
        return zlib.crc32(text.encode()) % 2 == self.bit

    def _draw(self, make):
        while True:
            text = make()
            if self._mine(text):
                return text

    def clock(self, form=None, marks=".,", signs="-"):
        """A clock time and its form tags: a fraction after one of `marks`, a sign of `signs`."""
        rng = self.rng
        form = form or rng.choices(["lead1", "lead2", "lead3", "fraction", "sign", "zero"],
                                   [30, 30, 8, 16, 10, 6])[0]

        def make():
            seconds = "%02d" % rng.randrange(60)
            if form == "lead1":
                return "%d:%s" % (rng.randrange(10), seconds)
            if form == "lead2":
                return "%d:%s" % (rng.randrange(10, 100), seconds)
            if form == "zero":
                return "%02d:%s" % (rng.randrange(10), seconds)
            if form == "lead3":
                return "%d:%s" % (rng.randrange(100, 1000), seconds)
            if form == "fraction":
                digits = rng.choice([1, 1, 2, 2, 3])
                mark = rng.choice(marks[:1] * 3 + marks[1:])
                return "%d:%s%s%0*d" % (rng.randrange(60), seconds, mark, digits, rng.randrange(10 ** digits))
            if form == "sign":
                return rng.choice(signs) + "%d:%s" % (rng.randrange(20), seconds)
            raise ValueError(form)
        return self._draw(make), ["form:" + form]

    def duration(self):
        return self._draw(lambda: "%d:%02d" % (self.rng.randrange(1, 12), self.rng.randrange(60)))

    def negative(self, kind=None):
        """A text that is no clock time, and its kind."""
        rng = self.rng
        kind = kind or rng.choice(["date", "hhmmss", "ampm", "version", "price", "near-miss"])

        def make():
            h, m, s = rng.randrange(24), rng.randrange(60), rng.randrange(60)
            if kind == "date":
                return rng.choice(["2024-%02d-%02d" % (rng.randrange(1, 13), rng.randrange(1, 29)),
                                   "%02d/%02d/%d" % (rng.randrange(1, 29), rng.randrange(1, 13),
                                                     rng.randrange(2019, 2027)),
                                   "%d.%02d.%d" % (rng.randrange(1, 29), rng.randrange(1, 13),
                                                   rng.randrange(2019, 2027))])
            if kind == "hhmmss":
                return "%02d:%02d:%02d" % (h, m, s)
            if kind == "ampm":
                return "%d:%02d %s" % (rng.randrange(1, 13), m, rng.choice(["AM", "PM", "am", "pm"]))
            if kind == "version":
                return rng.choice(["v%d.%d.%d" % (rng.randrange(1, 9), rng.randrange(30), rng.randrange(20)),
                                   "%d.%d.%d" % (rng.randrange(1, 9), rng.randrange(30), rng.randrange(20))])
            if kind == "price":
                return rng.choice(["$%d.%02d" % (rng.randrange(1, 200), rng.randrange(100)),
                                   "%d,%02d €" % (rng.randrange(1, 200), rng.randrange(100)),
                                   "£%d.%02d" % (rng.randrange(1, 200), rng.randrange(100))])
            if kind == "near-miss":
                return rng.choice(["%d.%02d" % (h, m), "%d;%02d" % (h, m), "%d-%02d" % (h, m),
                                   "%d:%d" % (h, rng.randrange(10)), "%d%02d:%02d" % (rng.randrange(10, 100), h, m),
                                   "%d:%03d" % (h, rng.randrange(100, 1000)), "%dh%02d" % (h, m),
                                   "#%d:%02d" % (h, m), "%d:%02dh" % (h, m), "%02d:%02d:%02d.%d" % (h, m, s, 4)])
            raise ValueError(kind)
        return self._draw(make), kind


WORDS = ["Morning", "Drive", "Signal", "Harbour", "Lantern", "Velvet", "Echo", "North", "Paper", "Glass",
         "River", "Static", "Orbit", "Ember", "Quiet", "Falling", "Summer", "Window", "Copper", "Tide"]
ARTISTS = ["The Lamps", "Nora Vale", "Kite Club", "Oslo Drift", "Mira", "Low Tide", "Field Notes", "Ada K."]


def title(rng):
    return " ".join(rng.sample(WORDS, rng.choice([1, 2, 2, 3])))


# --- scenes ------------------------------------------------------------------------------------------------

class Item:
    """A text whose place the generator finds: a clock time ("time"), a time-like text that must read nothing
    ("neg"), or a plain label a crop may take in ("label")."""

    def __init__(self, ident, text, kind, tags=(), neg_kind=None):
        self.ident, self.text, self.kind, self.tags, self.neg_kind = ident, text, kind, list(tags), neg_kind
        self.box = None


class Scene:
    def __init__(self, app, tags):
        self.app, self.tags, self.items = app, list(tags), {}
        self.body = None
        self.window = None

    def item(self, text, kind, tags=(), neg_kind=None):
        ident = "i%d" % len(self.items)
        self.items[ident] = Item(ident, text, kind, tags, neg_kind)
        return ident


def terminal_lines(scene, texts, rng, width):
    """A terminal screen of one of several kinds: a list of lines, each a list of (text, item id, SGR)."""
    kind = rng.choice(["playlist", "stopwatch", "top", "progress", "status", "log", "countdown", "prices"])
    scene.tags.append("screen:" + kind)
    lines = []

    def seg(text, kind=None, tags=(), neg_kind=None, style=""):
        ident = scene.item(text, kind, tags, neg_kind) if kind else None
        return (text, ident, style)

    def time_seg(style=""):
        text, tags = texts.clock()
        return seg(text, "time", tags, style=style)

    def neg_seg(neg_kind=None, style=""):
        text, neg_kind = texts.negative(neg_kind)
        return seg(text, "neg", neg_kind=neg_kind, style=style)

    bold = rng.choice(["", "\x1b[1m", "\x1b[32m", "\x1b[1;36m", "\x1b[33m"])
    if kind == "playlist":
        lines.append([seg("Playlist: %s" % title(rng), "label")])
        lines.append([])
        for number in range(1, rng.randrange(4, 9)):
            name = "%2d. %s - %s" % (number, rng.choice(ARTISTS), title(rng))
            duration = texts.duration()
            lines.append([seg(name.ljust(width - 12)), seg(duration.rjust(6), "time", ["form:duration"])])
        lines.append([])
        lines.append([seg("> "), time_seg(bold), seg(" / "), seg(texts.duration(), "time", ["form:duration"]),
                      seg("   vol 80%  [repeat]")])
    elif kind == "stopwatch":
        lines.append([seg("Stopwatch", "label", style=bold)])
        for lap in range(1, rng.randrange(3, 7)):
            lines.append([seg("Lap %d   " % lap), seg(texts.clock("fraction")[0], "time", ["form:fraction"])])
        lines.append([])
        lines.append([seg("Total   ", "label"), seg(texts.clock("fraction")[0], "time", ["form:fraction"],
                                                     style=bold)])
    elif kind == "top":
        lines.append([seg("top - "), neg_seg("hhmmss"), seg(" up 3 days,  load average: 0.52, 0.41, 0.30")])
        lines.append([seg("Tasks: 213 total,   1 running, 212 sleeping,   0 stopped")])
        lines.append([])
        lines.append([seg("    PID USER      PR  NI    RES  %CPU  %MEM     TIME+ COMMAND", style="\x1b[7m")])
        for _ in range(rng.randrange(4, 9)):
            pid = rng.randrange(300, 40000)
            lines.append([seg("%7d %-8s  20   0 %6dm %5.1f %5.1f  " % (
                pid, rng.choice(["root", "alice", "www"]), rng.randrange(10, 900), rng.uniform(0, 40),
                rng.uniform(0, 9))), seg(texts.clock("fraction", marks=".")[0].rjust(9), "time", ["form:fraction"]),
                          seg(" " + rng.choice(["firefox", "Xorg", "mpv", "bash"]))])
    elif kind == "progress":
        for _ in range(rng.randrange(2, 5)):
            done = rng.randrange(5, 95)
            bar = "#" * (done // 5) + "." * (20 - done // 5)
            lines.append([seg("%s.iso  [%s] %3d%%  eta " % (title(rng).split()[0].lower(), bar, done)),
                          time_seg(bold), seg("  ")])
        lines.append([])
        lines.append([seg("elapsed ", "label"), time_seg()])
    elif kind == "status":
        lines.append([seg("$ date")])
        lines.append([seg("Tue Mar  5 "), neg_seg("hhmmss"), seg(" UTC 2024")])
        lines.append([seg("$ ./render --frames 240")])
        lines.append([seg("frame 118/240   time "), time_seg(), seg("   remaining "), time_seg(bold)])
        lines.append([seg("build "), neg_seg("version"), seg("  started "), neg_seg("ampm")])
    elif kind == "log":
        for _ in range(rng.randrange(3, 7)):
            lines.append([seg("["), neg_seg("hhmmss"), seg("] " + rng.choice(
                ["INFO  job started", "WARN  retrying", "INFO  uploaded chunk", "DEBUG cache hit"]))])
        lines.append([seg("job took "), time_seg(bold), seg(" (wall)")])
    elif kind == "countdown":
        lines.append([seg("Next train in", "label")])
        lines.append([seg("  "), time_seg("\x1b[1m")])
        lines.append([])
        lines.append([seg("offset  "), seg(texts.clock("sign")[0], "time", ["form:sign"], style=bold)])
        lines.append([seg("drift   "), seg(texts.clock("sign")[0], "time", ["form:sign"])])
    elif kind == "prices":
        lines.append([seg("Item                 Price      Updated")])
        for _ in range(rng.randrange(3, 6)):
            lines.append([seg(title(rng).ljust(20)[:20] + " "), neg_seg("price"), seg("   "), neg_seg("date")])
        lines.append([seg("release "), neg_seg("version"), seg("  at "), neg_seg("near-miss")])
        lines.append([seg("took "), time_seg()])
    return lines


def banner_lines(scene, texts, rng):
    """A time drawn in block letters by toilet or figlet, as terminal lines."""
    text, tags = texts.clock(rng.choice(["lead1", "lead2", "zero"]))
    negative = rng.random() < 0.2
    if negative:
        text, neg_kind = texts.negative("hhmmss")
    tool, font = rng.choice([("toilet", "future"), ("toilet", "mono9"), ("toilet", "smblock"),
                             ("toilet", "mono12"), ("figlet", "big"), ("figlet", "banner"), ("figlet", "block"),
                             ("figlet", "standard")])
    art = subprocess.run([tool, "-f", font, "-w", "400", text], capture_output=True, text=True,
                         check=True).stdout.rstrip("\n").split("\n")
    scene.tags += ["font:%s-%s" % (tool, font), "fontset:unseen"]
    ident = scene.item(text, "neg" if negative else "time", tags, neg_kind="hhmmss" if negative else None)
    lines = [[("Time left:", scene.item("Time left:", "label"), "")], []]
    lines += [[("  ", None, ""), (row, ident, "")] for row in art]
    return lines


def render_terminal(lines, hide):
    out = []
    for line in lines:
        parts = []
        for text, ident, style in line:
            shown = " " * len(text) if ident is not None and ident in hide else text
            parts.append(style + shown + ("\x1b[0m" if style else ""))
        out.append("".join(parts))
    return "\n".join(out)


def check_scene(scene):
    """Every text of the form of a clock time on the screen is a time item, and every time item is one."""
    for item in scene.items.values():
        if item.kind == "time":
            assert CLOCK_TIME.fullmatch(item.text.strip()), item.text
        if item.kind == "neg":
            assert not any(CLOCK_TIME.fullmatch(word) for word in item.text.split()) or item.neg_kind == "ampm", \
                item.text


# --- the display and the programs on it -------------------------------------------------------------------

class Display:
    """An Xvfb server of its own (a free display number) and screenshots of it."""

    def __init__(self, workdir):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp",
             "-noreset", "-dpi", "96"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.name = ":" + number.decode().strip()
        self.x = xdisplay.Display(self.name)
        self.root = self.x.screen().root
        self.workdir = workdir
        self.env = dict(os.environ, DISPLAY=self.name, LC_ALL="C.UTF-8", LANG="C.UTF-8", TZ="UTC",
                        NO_AT_BRIDGE="1", XDG_RUNTIME_DIR=workdir,
                        XDG_CONFIG_HOME=os.path.join(workdir, "config"), HOME=workdir)
        for name in ("GTK_THEME", "GDK_SCALE", "GDK_DPI_SCALE", "QT_SCALE_FACTOR", "QT_AUTO_SCREEN_SCALE_FACTOR"):
            self.env.pop(name, None)

    def grab(self):
        raw = self.root.get_image(0, 0, SCREEN[0], SCREEN[1], X.ZPixmap, 0xFFFFFFFF)
        pixels = np.frombuffer(raw.data, np.uint8).reshape(SCREEN[1], SCREEN[0], 4)
        return np.ascontiguousarray(pixels[:, :, 2::-1])

    def settle(self, minimum=0.12, timeout=6.0):
        """A screenshot once the screen has stopped changing."""
        time.sleep(minimum)
        last = self.grab()
        deadline = time.time() + timeout
        while time.time() < deadline:
            time.sleep(0.08)
            current = self.grab()
            if np.array_equal(current, last):
                return current
            last = current
        return last

    def top_window(self):
        """The box of the largest mapped top-level window."""
        best = None
        for child in self.root.query_tree().children:
            try:
                if child.get_attributes().map_state != X.IsViewable:
                    continue
                geometry = child.get_geometry()
            except Xlib.error.XError:  # a window that went away meanwhile
                continue
            box = (geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height)
            if best is None or area(box) > area(best):
                best = box
        return clamp_box(best) if best else None

    def close(self):
        self.x.close()
        self.server.terminate()
        self.server.wait()


def area(box):
    return max(0, box[2] - box[0]) * max(0, box[3] - box[1])


def clamp_box(box):
    return (max(0, box[0]), max(0, box[1]), min(SCREEN[0], box[2]), min(SCREEN[1], box[3]))


def changed_box(a, b):
    changed = np.any(a != b, axis=2)
    rows, cols = np.nonzero(changed.any(axis=1))[0], np.nonzero(changed.any(axis=0))[0]
    if len(rows) == 0:
        return None
    return (int(cols[0]), int(rows[0]), int(cols[-1]) + 1, int(rows[-1]) + 1)


class Terminal:
    """A terminal emulator that runs term_frames.py, so that each screen is drawn in the same window."""

    def __init__(self, display, argv):
        self.display = display
        directory = tempfile.mkdtemp(dir=display.workdir)
        self.commands_path, self.ack_path = os.path.join(directory, "commands"), os.path.join(directory, "ack")
        os.mkfifo(self.commands_path)
        os.mkfifo(self.ack_path)
        self.process = subprocess.Popen(argv + ["-e", sys.executable, os.path.join(HERE, "term_frames.py"),
                                                self.commands_path, self.ack_path],
                                        env=display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.commands = open(self.commands_path, "w", encoding="utf-8")
        self.ack = open(self.ack_path, encoding="utf-8")

    def show(self, text):
        self.commands.write(json.dumps({"text": text}) + "\n")
        self.commands.flush()
        self.ack.readline()
        return self.display.settle()

    def close(self):
        self.commands.close()
        self.ack.close()
        self.process.terminate()
        self.process.wait()


class Toolkit:
    """gtk_app.py or qt_app.py, fed one JSON scene a line."""

    def __init__(self, display, script, extra_env):
        self.display = display
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, script)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                        env=dict(display.env, **extra_env))

    def show(self, scene_json):
        self.process.stdin.write(json.dumps(scene_json) + "\n")
        self.process.stdin.flush()
        if self.process.stdout.readline() != "drawn\n":
            raise RuntimeError("the toolkit program stopped")
        return self.display.settle()

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def locate(scene, show):
    """Finds every item's box from a screenshot of the whole screen and one without that item."""
    full = show(set())
    for item in scene.items.values():
        item.box = changed_box(full, show({item.ident}))
        if item.box is None:
            return None
    return full


# --- crops -------------------------------------------------------------------------------------------------

def contains(outer, inner):
    return outer[0] <= inner[0] and outer[1] <= inner[1] and outer[2] >= inner[2] and outer[3] >= inner[3]


def intersects(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def reading_order(items):
    ordered = sorted(items, key=lambda item: (item.box[1] + item.box[3]) / 2)
    lines = []
    for item in ordered:
        centre = (item.box[1] + item.box[3]) / 2
        if lines and abs(centre - lines[-1][0]) < 0.5 * (item.box[3] - item.box[1]):
            lines[-1][1].append(item)
        else:
            lines.append([centre, [item]])
    return [item for _, line in lines for item in sorted(line, key=lambda item: item.box[0])]


def choose_crop(rng, scene, target, window):
    """A crop around the target item as a user would drag it, or None when every try cut a time-like text."""
    height = target.box[3] - target.box[1]
    for _ in range(12):
        style = rng.choices(["tight", "normal", "loose", "neighbour"], [25, 35, 20, 20])[0]
        box = list(target.box)
        if style == "neighbour":
            others = [item for item in scene.items.values() if item is not target and
                      abs(item.box[1] - target.box[1]) < 3.5 * height + 40 and
                      abs(item.box[0] - target.box[0]) < 500]
            if not others:
                continue
            other = rng.choice(others)
            box = [min(box[0], other.box[0]), min(box[1], other.box[1]), max(box[2], other.box[2]),
                   max(box[3], other.box[3])]
        if style == "tight":
            margins = [rng.randint(0, 3) for _ in range(4)]
        elif style == "loose":
            margins = [round(height * rng.uniform(0.6, 2.0)) for _ in range(4)]
        else:
            margins = [round(height * rng.uniform(0.12, 0.6)) + rng.randint(0, 2) for _ in range(4)]
        box = (box[0] - margins[0], box[1] - margins[1], box[2] + margins[2], box[3] + margins[3])
        box = (max(window[0], box[0]), max(window[1], box[1]), min(window[2], box[2]), min(window[3], box[3]))
        if not contains(box, target.box) or box[2] - box[0] > 900:
            continue
        inside = []
        for item in scene.items.values():
            if item.kind == "label" or not intersects(box, item.box):
                continue
            if not contains(box, item.box):
                break
            inside.append(item)
        else:
            return box, style, inside
    return None


class Writer:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        if os.path.isdir(out_dir):
            shutil.rmtree(out_dir)
        os.makedirs(out_dir)
        self.labels = []

    def add(self, screen, box, scene, style, inside, target):
        picture = Image.fromarray(screen[box[1]:box[3], box[0]:box[2]])
        name = "%04d.png" % (len(self.labels) + 1)
        picture.save(os.path.join(self.out_dir, name), optimize=True)
        times = [item for item in reading_order(inside) if item.kind == "time"]
        tags = set(scene.tags) | {"crop:" + style}
        if times:
            tags.add("positive")
            for item in times:
                tags.update(item.tags)
            if len(times) > 1:
                tags.add("form:several")
        else:
            tags.add("negative")
            kinds = {item.neg_kind for item in inside if item.kind == "neg"}
            tags.update("negative:" + kind for kind in kinds or {"text"})
        self.labels.append({"file": name, "expected": [item.text.strip() for item in times],
                            "width": picture.width, "height": picture.height, "tags": sorted(tags)})

    def finish(self):
        with open(os.path.join(self.out_dir, "labels.jsonl"), "w", encoding="utf-8") as file:
            for label in self.labels:
                file.write(json.dumps(label, ensure_ascii=False) + "\n")


def crop_scene(rng, writer, scene, screen, window, crops, negative_share=0.18):
    """Writes up to `crops` pictures of one located scene, a share of them around a negative."""
    times = [item for item in scene.items.values() if item.kind == "time"]
    negatives = [item for item in scene.items.values() if item.kind == "neg"]
    labels = [item for item in scene.items.values() if item.kind == "label"]
    for _ in range(crops):
        pool = times
        if rng.random() < negative_share or not times:
            pool = negatives if negatives and (rng.random() < 0.75 or not labels) else labels
        if not pool:
            return
        target = rng.choice(pool)
        crop = choose_crop(rng, scene, target, window)
        if crop is None:
            continue
        box, style, inside = crop
        writer.add(screen, box, scene, style, inside, target)


# --- the families of screens ---------------------------------------------------------------------------------

def font_tags(family):
    return ["font:" + family.lower().replace(" ", "-"),
            "fontset:" + ("training" if family in TRAINING_FAMILIES else "unseen")]


def run_terminals(display, rng, texts, writer, part, scenes, banners_only=False, no_banners=False):
    core = dict(CORE_FONTS, **(CORE_FONTS_TEST_ONLY if part == "test" else {}))
    xft = MONO_FAMILIES + (MONO_FAMILIES_TEST_ONLY if part == "test" else [])
    plans = []
    for _ in range(scenes):
        emulator = "banner" if banners_only else rng.choices(
            ["xterm-core", "xterm-xft", "urxvt-xft", "urxvt-core", "banner"], [30, 30, 14, 8, 0 if no_banners else 10])[0]
        plans.append(emulator)
    for emulator in plans:
        fg, bg, theme = rng.choice(TERMINAL_COLOURS)
        scene = Scene(emulator, ["theme:" + theme, "scale:1"])
        columns, rows = 72, 14
        if emulator in ("xterm-core", "urxvt-core"):
            name = rng.choice(sorted(core))
            scene.tags += ["font:" + name, "fontset:unseen", "app:" + emulator]
            font_args = ["-fn", core[name]]
        else:
            family = rng.choice(xft)
            size = rng.choice([9, 10, 11, 12, 14, 16, 20])
            scene.tags += font_tags(family) + ["app:" + ("urxvt-xft" if emulator == "urxvt-xft" else "xterm-xft")]
            font_args = (["-fn", "xft:%s:size=%d" % (family, size)] if emulator == "urxvt-xft"
                         else ["-fa", family, "-fs", str(size)])
            if size >= 16:
                columns, rows = 60, 14
        if emulator == "banner":
            scene.tags = [tag for tag in scene.tags if not tag.startswith(("font", "app"))] + ["app:banner"]
            lines = banner_lines(scene, texts, rng)
            columns = max(40, max(sum(len(text) for text, _, _ in line) for line in lines) + 4)
            rows = len(lines) + 2
            font_args = ["-fa", rng.choice(["DejaVu Sans Mono", "Liberation Mono"]), "-fs", str(rng.choice([6, 7, 8]))]
        else:
            lines = terminal_lines(scene, texts, rng, columns)
        check_scene(scene)
        program = "urxvt" if emulator.startswith("urxvt") else "xterm"
        argv = [program, "-geometry", "%dx%d+0+0" % (columns, rows), "-fg", fg, "-bg", bg] + font_args
        argv += ["+sb"] if program == "urxvt" else ["-sb", "-rightbar"] if rng.random() < 0.3 else []
        terminal = Terminal(display, argv)
        try:
            terminal.show("")
            screen = locate(scene, lambda hide: terminal.show(render_terminal(lines, hide)))
            window = display.top_window()
        finally:
            terminal.close()
        if screen is not None and window is not None:
            crop_scene(rng, writer, scene, screen, window, crops=rng.choice([2, 3, 3, 4]))


def gtk_scene(rng, texts, part, scale):
    families = SANS_FAMILIES + (SANS_FAMILIES_TEST_ONLY if part == "test" else [])
    family = rng.choice(families)
    dark = rng.random() < 0.35
    scene = Scene("gtk", font_tags(family) + ["scale:%d" % scale, "theme:" + ("dark" if dark else "light")])
    kind = rng.choice(["list", "big", "progress", "panel"])
    scene.tags.append("app:gtk-" + kind)
    size = rng.choice([9, 10, 11, 12])
    rows = []

    def cell(text, role, tags=(), neg_kind=None, **more):
        ident = scene.item(text, role, tags, neg_kind)
        return dict(more, text=text, id=ident)

    if kind == "list":
        columns = ["#", "Title", "Artist", "Duration"]
        table = []
        for number in range(1, rng.randrange(4, 10)):
            if rng.random() < 0.15:
                text, neg_kind = texts.negative(rng.choice(["hhmmss", "date", "near-miss"]))
                last = cell(text, "neg", neg_kind=neg_kind)
            else:
                last = cell(texts.duration(), "time", ["form:duration"])
            table.append([{"text": str(number)}, {"text": title(rng)}, {"text": rng.choice(ARTISTS)}, last])
        rows.append([dict(kind="list", columns=columns, rows=table)])
    elif kind == "big":
        text, tags = texts.clock(signs="--\u2212\u2013")
        caption = rng.choice(["Elapsed", "Remaining", "Lap time", "Countdown", "Track time"])
        rows.append([cell(caption, "label", size=size + 1)])
        rows.append([dict(kind="icon", icon=rng.choice(["media-playback-start-symbolic",
                                                         "media-playback-pause-symbolic", "alarm-symbolic",
                                                         "appointment-soon-symbolic"])),
                     cell(text, "time", tags, size=rng.choice([24, 32, 40, 56]), weight=rng.choice(
                         ["normal", "bold", "light"]))])
        if rng.random() < 0.5:
            other, neg_kind = texts.negative()
            rows.append([cell("Started", "label"), cell(other, "neg", neg_kind=neg_kind)])
    elif kind == "progress":
        for _ in range(rng.randrange(1, 4)):
            text, tags = texts.clock(rng.choice(["lead1", "lead2", "zero"]))
            rows.append([cell(title(rng), "label", xalign=0.0),
                         cell(text, "time", tags, kind="progress", fraction=rng.uniform(0.05, 0.95))])
    else:
        for _ in range(rng.randrange(2, 5)):
            label = rng.choice(["Position", "Length", "Offset", "Best lap", "Gap", "Delay", "Started"])
            if rng.random() < 0.25:
                text, neg_kind = texts.negative()
                value = cell(text, "neg", neg_kind=neg_kind)
            else:
                text, tags = texts.clock(signs="--\u2212")
                value = cell(text, "time", tags, weight=rng.choice(["normal", "bold"]))
            rows.append([cell(label + ":", "label"), value])
    return scene, {"font": family, "size": size, "dark": dark, "title": rng.choice(["Player", "Timer", "Laps"]),
                   "rows": rows}


def toolkit_hidden(layout, hide):
    """The scene layout with the given items drawn without ink."""
    def visit(value):
        if isinstance(value, dict):
            value = {key: visit(inner) for key, inner in value.items()}
            if value.get("id") in hide:
                value["hide"] = True
            return value
        if isinstance(value, list):
            return [visit(inner) for inner in value]
        return value
    return visit(layout)


def run_gtk(display, rng, texts, writer, part, scenes_by_scale):
    for scale, scenes in scenes_by_scale:
        toolkit = Toolkit(display, "gtk_app.py", {"GDK_SCALE": str(scale)})
        try:
            for _ in range(scenes):
                scene, layout = gtk_scene(rng, texts, part, scale)
                check_scene(scene)
                screen = locate(scene, lambda hide: toolkit.show(toolkit_hidden(layout, hide)))
                window = display.top_window()
                if screen is not None and window is not None:
                    crop_scene(rng, writer, scene, screen, window, crops=rng.choice([2, 3, 3]))
        finally:
            toolkit.close()


def qt_scene(rng, texts, part, scale, lcd_only=False):
    families = SANS_FAMILIES + (SANS_FAMILIES_TEST_ONLY if part == "test" else [])
    family = rng.choice(families)
    dark = rng.random() < 0.3
    style = rng.choice(["Fusion", "Windows"])
    kind = rng.choice(["lcd", "table", "labels"])
    if lcd_only:
        kind = "lcd"
    scene = Scene("qt", ["app:qt-" + kind, "scale:%d" % scale, "theme:" + ("dark" if dark else "light"),
                         "style:" + style.lower()])
    rows = []

    def cell(text, role, tags=(), neg_kind=None, **more):
        ident = scene.item(text, role, tags, neg_kind)
        return dict(more, text=text, id=ident)

    if kind == "lcd":
        scene.tags += ["font:qt-lcd", "fontset:unseen"]
        text, tags = texts.clock(rng.choice(["lead1", "lead2", "zero", "lead3"]))
        rows.append([cell(rng.choice(["Timer", "Elapsed", "Remaining"]), "label")])
        rows.append([cell(text, "time", tags, kind="lcd", segments=rng.choice(["flat", "filled", "outline"]),
                          width=rng.choice([160, 220, 300]), height=rng.choice([50, 70, 100]))])
    elif kind == "table":
        scene.tags += font_tags(family)
        table = []
        for _ in range(rng.randrange(3, 9)):
            if rng.random() < 0.15:
                text, neg_kind = texts.negative(rng.choice(["hhmmss", "date", "version"]))
                last = cell(text, "neg", neg_kind=neg_kind)
            else:
                last = cell(texts.duration(), "time", ["form:duration"])
            table.append([{"text": rng.choice(ARTISTS)}, {"text": title(rng)}, last])
        rows.append([dict(kind="table", columns=["Artist", "Title", "Length"], rows=table,
                          grid=rng.random() < 0.4)])
    else:
        scene.tags += font_tags(family)
        for _ in range(rng.randrange(2, 5)):
            label = rng.choice(["Elapsed", "Split", "Remaining", "Latency", "Uptime", "Clip"])
            if rng.random() < 0.25:
                text, neg_kind = texts.negative()
                value = cell(text, "neg", neg_kind=neg_kind)
            else:
                text, tags = texts.clock(signs="--\u2212")
                value = cell(text, "time", tags, size=rng.choice([None, None, 16, 24]),
                             weight=rng.choice([None, "bold"]))
            rows.append([cell(label, "label"), value])
    return scene, {"font": family, "size": rng.choice([9, 10, 11]), "dark": dark, "style": style, "rows": rows}


def run_qt(display, rng, texts, writer, part, scenes_by_scale, lcd_only=False):
    for scale, scenes in scenes_by_scale:
        toolkit = Toolkit(display, "qt_app.py", {"QT_SCALE_FACTOR": str(scale), "QT_QPA_PLATFORM": "xcb"})
        try:
            for _ in range(scenes):
                scene, layout = qt_scene(rng, texts, part, scale, lcd_only)
                check_scene(scene)
                screen = locate(scene, lambda hide: toolkit.show(toolkit_hidden(layout, hide)))
                window = display.top_window()
                if screen is not None and window is not None:
                    crop_scene(rng, writer, scene, screen, window, crops=rng.choice([2, 3]))
        finally:
            toolkit.close()


def ink_box(screen, window):
    """The box of what differs from the window's own background (its commonest colour) inside it."""
    x0, y0, x1, y1 = window
    inside = screen[y0 + 2:y1 - 2, x0 + 2:x1 - 2]
    colours, counts = np.unique(inside.reshape(-1, 3), axis=0, return_counts=True)
    background = colours[np.argmax(counts)]
    box = changed_box(inside, np.broadcast_to(background, inside.shape))
    return None if box is None else (box[0] + x0 + 2, box[1] + y0 + 2, box[2] + x0 + 2, box[3] + y0 + 2)


def run_clocks(display, rng, texts, writer, part, scenes):
    """Desktop clocks that draw the fake time that faketime hands them."""
    apps = ["xclock", "dclock", "tty-clock"]
    for _ in range(scenes):
        app = rng.choice(apps)
        # dclock draws its seconds small and without a colon: no negative of it.
        negative = app != "dclock" and rng.random() < 0.3
        # faketime's clock runs on from the time given: seconds well before the minute's end keep the
        # minute that the label names until the screenshot.
        hour, minute, second = rng.randrange(24), rng.randrange(60), rng.randrange(40)
        while True:
            if app == "xclock" and negative:
                fmt = rng.choice(["%H:%M:%S", "%I:%M %p", "%d.%m.%Y"])
            elif app == "xclock":
                fmt = rng.choice(["%H:%M", "%-I:%M", "%H:%M"])
            else:
                fmt = "%H:%M:%S" if negative else "%H:%M"
            text = time.strftime(fmt, (2024, 3, 5, hour, minute, second, 1, 65, 0))
            if texts._mine(text):
                break
            hour, minute, second = rng.randrange(24), rng.randrange(60), rng.randrange(40)
        fake = "2024-03-05 %02d:%02d:%02d" % (hour, minute, second)
        scene = Scene(app, ["app:" + app, "scale:1"])
        if app == "xclock":
            family = rng.choice(SANS_FAMILIES + MONO_FAMILIES[:4])
            fg, bg, theme = rng.choice(TERMINAL_COLOURS)
            scene.tags += font_tags(family) + ["theme:" + theme]
            argv = ["xclock", "-digital", "-strftime", fmt, "-geometry", "+0+0", "-update", "1",
                    "-face", "%s:size=%d" % (family, rng.choice([10, 12, 16, 24, 36])), "-fg", fg, "-bg", bg]
        elif app == "dclock":
            scene.tags += ["font:dclock-segments", "fontset:unseen"]
            led_off, fg, bg, theme = rng.choice([("#005000", "#00ff00", "#304040", "colour"),
                                                 ("#304040", "#66ff66", "#304040", "colour"),
                                                 ("#202020", "#ff3030", "black", "dark"),
                                                 ("#e8e8e8", "black", "white", "light")])
            scene.tags.append("theme:" + theme)
            argv = ["dclock", "-miltime", "-date", "", "-nofade", "-noscroll", "-noblink",
                    "-geometry", "%dx%d+0+0" % (rng.choice([(200, 70), (280, 90), (400, 120)])),
                    "-led_off", led_off, "-fg", fg, "-bg", bg]
        else:
            scene.tags += ["font:tty-clock-blocks", "fontset:unseen"]
            colour = rng.choice(["2", "1", "4", "6"])
            fg, bg, theme = rng.choice(TERMINAL_COLOURS[:3])
            scene.tags.append("theme:" + theme)
            argv = ["xterm", "-geometry", "%dx%d+0+0" % rng.choice([(40, 9), (60, 12), (80, 16)]), "-fn",
                    rng.choice(["6x13", "9x15", "7x14"]), "-fg", fg, "-bg", bg, "-e", "tty-clock", "-c", "-D",
                    "-C", colour] + (["-s"] if negative else [])
        kind = "neg" if negative else "time"
        neg_kind = ("hhmmss" if ":%S" in fmt else "ampm" if "%p" in fmt else "date") if negative else None
        ident = scene.item(text, kind, ["form:lead%d" % len(text.split(":")[0])] if not negative else [], neg_kind)
        check_scene(scene)
        # faketime's child and an xterm's tty-clock run in the session started here, and end with it.
        process = subprocess.Popen(["faketime", "-f", "@" + fake] + argv, env=display.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            # A program under faketime can take seconds to map its window.
            deadline = time.time() + 15
            while display.top_window() is None and time.time() < deadline:
                time.sleep(0.1)
            screen = display.settle(minimum=1.0)
            window = display.top_window()
        finally:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait()
            while display.top_window() is not None:
                time.sleep(0.05)
        if window is None:
            continue
        scene.items[ident].box = ink_box(screen, window)
        if scene.items[ident].box is None:
            continue
        crop_scene(rng, writer, scene, screen, window, crops=rng.choice([1, 2]), negative_share=0)


def run_mpv(display, rng, texts, writer, part, scenes, workdir):
    """mpv's on-screen display over a test video: a message with chosen times, or its own hh:mm:ss status."""
    video = os.path.join(workdir, "test.mkv")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "mandelbrot=size=640x360:rate=5", "-t", "60", "-pix_fmt", "yuv420p", "-c:v", "libx264",
                    "-preset", "ultrafast", video], check=True)
    sock = os.path.join(workdir, "mpv.sock")
    process = subprocess.Popen(["mpv", "--no-config", "--vo=x11", "--ao=null", "--pause", "--keep-open=always",
                                "--osd-level=1", "--geometry=640x360+0+0", "--input-ipc-server=" + sock,
                                "--no-input-default-bindings", "--osd-bar=no", video],
                               env=display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists(sock):
                break
            time.sleep(0.1)
        client = socket.socket(socket.AF_UNIX)
        client.connect(sock)
        replies = client.makefile("r", encoding="utf-8", errors="replace")

        def command(*args):
            client.sendall((json.dumps({"command": list(args)}) + "\n").encode())
            while True:
                reply = json.loads(replies.readline())
                if "error" in reply and "event" not in reply:
                    return reply

        display.settle(minimum=1.0)
        for _ in range(scenes):
            family = rng.choice(SANS_FAMILIES[:6] + ["DejaVu Sans Mono"])
            size = rng.choice([28, 36, 48, 60])
            command("set_property", "osd-font", family)
            command("set_property", "osd-font-size", size)
            command("set_property", "osd-border-size", rng.choice([1, 2, 3]))
            command("seek", rng.uniform(1, 58), "absolute", "exact")
            scene = Scene("mpv", ["app:mpv-osd", "scale:1", "theme:video"] + font_tags(family))
            if rng.random() < 0.2:
                scene.item("status", "neg", neg_kind="hhmmss")
                ident = list(scene.items)[0]

                def show(hide):
                    command("set_property", "osd-msg1", "")
                    command("set_property", "osd-level", 1 if ident in hide else 3)
                    return display.settle(minimum=0.3)
            else:
                parts = [texts.clock(signs="--\u2212")]
                if rng.random() < 0.4:
                    parts.append((texts.duration(), ["form:duration"]))
                idents = [scene.item(text, "time", tags) for text, tags in parts]

                def show(hide, parts=parts, idents=idents):
                    pieces = []
                    for (text, _), ident in zip(parts, idents):
                        # ASS alpha tags, their backslashes doubled for mpv's option parser.
                        alpha = "FF" if ident in hide else "00"
                        pieces.append("{\\\\1a&H%s&\\\\3a&H%s&\\\\4a&H%s&}" % (alpha, alpha, alpha) + text)
                    command("set_property", "osd-level", 1)
                    command("set_property", "osd-msg1", "${osd-ass-cc/0}" + "{\\\\1a&H00&} / ".join(pieces))
                    return display.settle(minimum=0.3)
            check_scene(scene)
            screen = locate(scene, show)
            if screen is None:
                continue
            crop_scene(rng, writer, scene, screen, (0, 0, 640, 360), crops=rng.choice([1, 2]), negative_share=0)
        client.close()
    finally:
        process.terminate()
        process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--part", choices=sorted(SEEDS), required=True)
    parser.add_argument("--out", help="default: bench/sets/apps/PART")
    parser.add_argument("--scale", type=float, default=1.0, help="scene counts times this (a quick look: 0.1)")
    parser.add_argument("--only", action="append", help="only this family of screens (a quick look)")
    args = parser.parse_args()
    out_dir = args.out or os.path.join(REPO, "bench", "sets", "apps", args.part)
    rng = random.Random(SEEDS[args.part])
    texts = Texts(rng, args.part)
    writer = Writer(out_dir)
    # A stop by SIGTERM still ends the server and the programs started here (the finally blocks).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    workdir = tempfile.mkdtemp(prefix="apps-set-")
    display = Display(workdir)

    def count(n):
        return max(1, round(n * args.scale))
    families = {
        "terminals": lambda: run_terminals(display, rng, texts, writer, args.part, count(44)),
        "gtk": lambda: run_gtk(display, rng, texts, writer, args.part, [(1, count(15)), (2, count(10))]),
        "qt": lambda: run_qt(display, rng, texts, writer, args.part, [(1, count(9)), (2, count(6))]),
        "clocks": lambda: run_clocks(display, rng, texts, writer, args.part, count(16)),
        "mpv": lambda: run_mpv(display, rng, texts, writer, args.part, count(10), workdir),
    }
    if args.part == "banners-dev":
        families = {"banners": lambda: run_terminals(display, rng, texts, writer, args.part, count(80),
                                                     banners_only=True)}
    if args.part == "terminals-dev":
        families = {"terminals": lambda: run_terminals(display, rng, texts, writer, args.part, count(60),
                                                       no_banners=True)}
    if args.part == "displays-dev":
        families = {
            "qt": lambda: run_qt(display, rng, texts, writer, args.part, [(1, count(14)), (2, count(10))],
                                 lcd_only=True),
            "clocks": lambda: run_clocks(display, rng, texts, writer, args.part, count(60)),
            "mpv": lambda: run_mpv(display, rng, texts, writer, args.part, count(30), workdir),
        }
    try:
        for name, run in families.items():
            if not args.only or name in args.only:
                run()
    finally:
        display.close()
        shutil.rmtree(workdir, ignore_errors=True)
    writer.finish()
    positives = sum("positive" in label["tags"] for label in writer.labels)
    print("%d pictures (%d positive, %d negative) in %s" % (
        len(writer.labels), positives, len(writer.labels) - positives, out_dir))


if __name__ == "__main__":
    main()
