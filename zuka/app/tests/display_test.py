#!/usr/bin/env python3
"""The editor on a real X display, as a desktop user meets it.

One harness: an Xvfb server of a given size with a light window manager (openbox), the built program
started on a file in a fresh home, keys and clicks sent with xdotool as a user's would arrive, and the
results judged from outside: the bytes the program saved, the windows' geometry as xwininfo and
xprop report it, and their pictures as xwd dumps them (kept as PNG in $ZUKA_SHOT_DIR). Focus, menus,
mnemonics, the placement of dialogs and what the X server finally shows exist only with a real window
system and window manager, so the offscreen tests cannot show them.

The program runs as an ordinary user, as a desktop's user meets it: installed in a folder of its own
that the user may read but not write (its files hard-linked or copied there, owned by root when the
suite runs as root), its home, settings and runtime folders the user's own. Run as root, the suite
starts it as `nobody` through setpriv; run as another user, as that user.

Every wait waits for an event (a window appearing, a file changing, a title changing) with a bound of
many seconds as a safety net only.

Usage: display_test.py PROGRAM [unittest arguments]
"""

import grp
import os
import pwd
import re
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

PROGRAM = None   # the program as installed for the run (see install_program)
LIBS = None      # the build's libraries, installed beside it
USER = None      # (uid, gid) the program runs as; None: the suite's own
BOUND = 30.0  # seconds: the safety net of every wait
SHOT_DIR = None


def sjis(text):
    return text.encode("cp932")


class DisplayError(AssertionError):
    pass


def ordinary_user():
    """(uid, gid) of the user the program runs as: `nobody` for a suite run as root, else None (the
    suite's own user, who is one already)."""
    if os.geteuid() != 0:
        return None
    return pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid


def as_user():
    """The start of a command line that runs a program as the ordinary user."""
    if not USER:
        return []
    return ["setpriv", "--reuid=%d" % USER[0], "--regid=%d" % USER[1], "--clear-groups", "--"]


def install_program(built, into):
    """The program as a package installs it: its folder (the program, the files it reads beside
    itself, its help) and the build's own libraries, in folders the user may read but not write. The
    program and the libraries are hard-linked where the file system allows it (their modes are the
    build's: nobody's to write); the files beside the program are copies, read-only."""
    source = os.path.dirname(built)
    folder = os.path.join(into, "zuka")
    libs = os.path.join(into, "lib")
    os.makedirs(libs)
    os.makedirs(folder)

    def link(src, dst):
        try:
            os.link(src, dst)
        except OSError:
            shutil.copy2(src, dst)
    link(built, os.path.join(folder, os.path.basename(built)))
    for name in os.listdir(source):
        if name.endswith((".htm", ".txt")):
            shutil.copyfile(os.path.join(source, name), os.path.join(folder, name))
    shutil.copytree(os.path.join(source, "help"), os.path.join(folder, "help"), copy_function=shutil.copyfile)
    # The program finds these by its run path, which LD_LIBRARY_PATH comes before: a build folder the
    # user cannot reach is then no matter.
    out = subprocess.run(["ldd", built], capture_output=True, text=True).stdout
    for m in re.finditer(r"=> (\S+) \(", out):
        if not m.group(1).startswith(("/lib", "/usr/")):
            link(m.group(1), os.path.join(libs, os.path.basename(m.group(1))))
    for top, dirs, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            if os.stat(path).st_nlink == 1 and name != os.path.basename(built):
                os.chmod(path, 0o444)
    for top, dirs, files in os.walk(into, topdown=False):
        for name in dirs:
            os.chmod(os.path.join(top, name), 0o555)
    os.chmod(into, 0o555)
    return os.path.join(folder, os.path.basename(built)), libs


def wait_for(condition, what, bound=BOUND):
    """Polls `condition` until it gives a true value; fails after the safety net."""
    deadline = time.monotonic() + bound
    delay = 0.01
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise DisplayError("timed out waiting for " + what)
        time.sleep(delay)
        delay = min(delay * 2, 0.2)


class Picture:
    """A picture in 8-bit RGB rows, read from the X window dump format and written as PNG."""

    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @staticmethod
    def from_xwd(data):
        fields = struct.unpack(">25I", data[:100])
        header_size, depth, width, height = fields[0], fields[3], fields[4], fields[5]
        byte_order, bits, line = fields[7], fields[11], fields[12]
        masks, ncolors = fields[14:17], fields[19]
        if bits not in (24, 32) or depth < 24:
            raise DisplayError("an X dump of %d bits per pixel is not read here" % bits)
        start = header_size + 12 * ncolors
        size = bits // 8
        little = byte_order == 0
        # Each colour's byte within a pixel, as the masks and the byte order place it.
        places = []
        for m in masks:
            shift = (m & -m).bit_length() - 1
            places.append(shift // 8 if little else size - 1 - shift // 8)
        out = bytearray(3 * width * height)
        for y in range(height):
            row = data[start + y * line:start + y * line + size * width]
            for c in range(3):
                out[3 * width * y + c:3 * width * (y + 1):3] = row[places[c]::size]
        return Picture(width, height, bytes(out))

    def save_png(self, path):
        raw = b"".join(b"\0" + self.pixels[y * 3 * self.width:(y + 1) * 3 * self.width] for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))

    def differences(self, other):
        """Where this picture differs from `other`: the bounding boxes (x0, y0, x1, y1) of the patches of
        differing pixels, the caret's blink left out (a patch at most 3 pixels wide and 40 high: the
        caret is drawn over the painted text, never into it)."""
        if (self.width, self.height) != (other.width, other.height):
            return [(0, 0, self.width, self.height)]
        stride = 3 * self.width
        cells = {}  # 8x8 cells holding differing pixels, with the pixels' bounds in each
        for y in range(self.height):
            a = self.pixels[y * stride:(y + 1) * stride]
            b = other.pixels[y * stride:(y + 1) * stride]
            if a == b:
                continue
            for x in range(self.width):
                if a[3 * x:3 * x + 3] != b[3 * x:3 * x + 3]:
                    key = (x // 8, y // 8)
                    box = cells.get(key, (x, y, x, y))
                    cells[key] = (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y))
        patches, seen = [], set()
        for start in cells:
            if start in seen:
                continue
            seen.add(start)
            todo, box = [start], cells[start]
            while todo:
                cx, cy = todo.pop()
                for n in ((cx + dx, cy + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                    if n in cells and n not in seen:
                        seen.add(n)
                        todo.append(n)
                        c = cells[n]
                        box = (min(box[0], c[0]), min(box[1], c[1]), max(box[2], c[2]), max(box[3], c[3]))
            patches.append(box)
        return [p for p in patches if p[2] - p[0] >= 3 or p[3] - p[1] >= 40]


class Display:
    """An X server with a window manager, and the program on it."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.root = tempfile.mkdtemp(prefix="zuka-display-")
        # The program's files (those the tests give it, those it saves) lie in the user's folder.
        self.give(self.root)
        self.procs = []
        read_fd, write_fd = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (width, height),
             "-fbdir", self.root, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(server)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise DisplayError("Xvfb did not start")
                number += chunk
        self.env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "ZUKA_HOME", "XDG_RUNTIME_DIR", "SESSION_MANAGER",
                     "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "LD_LIBRARY_PATH"):
            self.env.pop(name, None)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env["QT_IM_MODULE"] = ""
        self.env["XMODIFIERS"] = ""
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        wait_for(lambda: "_NET_WORKAREA(CARDINAL)" in self.x("xprop", "-root", "_NET_WORKAREA"),
                 "the window manager")
        self.app = None

    # ---- tools ----------------------------------------------------------------------------------

    @staticmethod
    def give(path):
        """The file, or the folder and all in it, made the user's that the program runs as."""
        if not USER:
            return
        os.chown(path, *USER)
        for top, dirs, files in os.walk(path):
            for name in dirs + files:
                os.chown(os.path.join(top, name), *USER, follow_symlinks=False)

    def x(self, *argv, check=False):
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=BOUND)
        if check and r.returncode != 0:
            raise DisplayError("%s failed: %s" % (" ".join(argv), r.stderr))
        return r.stdout

    def key(self, *keys):
        self.x("xdotool", "key", "--delay", "30", *keys, check=True)

    def type(self, text):
        # A character the keyboard map lacks is typed by xdotool through a key it maps for the moment
        # and maps back after its delay: a program slow to read the key would see the key mapped back.
        # Such characters go one at a time with a long delay, the rest as a person types them.
        for run in re.findall(r"[\x00-\x7f]+|[^\x00-\x7f]", text):
            delay = "30" if run.isascii() else "300"
            self.x("xdotool", "type", "--delay", delay, run, check=True)

    def click(self, x, y, button=1):
        self.x("xdotool", "mousemove", "--sync", str(x), str(y), check=True)
        self.x("xdotool", "click", str(button), check=True)

    def workarea(self):
        out = self.x("xprop", "-root", "_NET_WORKAREA")
        nums = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[1])]
        return nums[:4]

    def geometry(self, wid):
        """The window as the window manager framed it: (x, y, w, h) of the frame on the screen."""
        info = self.x("xwininfo", "-id", str(wid))
        g = {}
        for name, key in (("Absolute upper-left X", "x"), ("Absolute upper-left Y", "y"),
                          ("Width", "w"), ("Height", "h")):
            m = re.search(name + r":\s+(-?\d+)", info)
            if not m:
                raise DisplayError("no geometry for window %s" % wid)
            g[key] = int(m.group(1))
        ext = self.x("xprop", "-id", str(wid), "_NET_FRAME_EXTENTS")
        left = right = top = bottom = 0
        if "=" in ext:
            left, right, top, bottom = [int(n) for n in re.findall(r"\d+", ext.split("=", 1)[1])][:4]
        return (g["x"] - left, g["y"] - top, g["w"] + left + right, g["h"] + top + bottom)

    def windows(self):
        """The program's top-level windows that the window manager manages, in the order it lists them."""
        out = self.x("xprop", "-root", "_NET_CLIENT_LIST")
        if "#" not in out:
            return []
        found = []
        for h in re.findall(r"0x[0-9a-f]+", out.split("#", 1)[1]):
            wid = int(h, 16)
            pid = self.x("xprop", "-id", str(wid), "_NET_WM_PID")
            m = re.search(r"= (\d+)", pid)
            if m and self.app is not None and int(m.group(1)) == self.app.pid:
                found.append(wid)
        return found

    def popups(self):
        """The program's open menus: visible windows of its own that no window manager frames."""
        out = self.x("xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid), "--name", "")
        found = []
        for line in out.split():
            info = self.x("xwininfo", "-id", line)
            if "Override Redirect State: yes" in info and "Map State: IsViewable" in info:
                m = re.search(r"Width:\s+(\d+)", info)
                if m and int(m.group(1)) > 20:
                    found.append(int(line))
        return found

    def open_menu(self, letter):
        """Alt and the menu's letter until its popup shows: a key that arrives while the menu before it is
        still closing opens nothing, and is pressed again."""
        for attempt in range(4):
            self.key("alt+" + letter)
            try:
                return wait_for(self.popups, "menu " + letter, bound=3)
            except DisplayError:
                self.key("Escape")
        raise DisplayError("menu %s did not open" % letter)

    def import_settings(self, path):
        """設定読込 from the menu: the file's name typed into its open dialog, until the dialog closes."""
        before = self.windows()
        self.open_menu("o")
        self.key("r")
        dialog = self.wait_new_window(before, "the open dialog of 設定読込")
        self.settled(dialog)
        self.type(path)
        self.key("Return")
        self.wait_gone(dialog, "the open dialog to close")

    def name(self, wid):
        return self.x("xdotool", "getwindowname", str(wid)).strip()

    def active(self):
        out = self.x("xdotool", "getactivewindow").strip()
        return int(out) if out else 0

    def wait_new_window(self, before, what, bound=BOUND):
        def new():
            now = [w for w in self.windows() if w not in before]
            return now[0] if now else None
        return wait_for(new, what, bound)

    def wait_gone(self, wid, what):
        wait_for(lambda: wid not in self.windows(), what)

    def grab(self, wid=None):
        """The picture of a window (the whole screen without one) as the X server holds it. The screen is
        read from the server's frame buffer: a dump of the root window leaves a window the window manager
        framed black, though the screen shows it painted."""
        if not wid:
            with open(os.path.join(self.root, "Xvfb_screen0"), "rb") as screen:
                return Picture.from_xwd(screen.read())
        # xwd walks the window's children: one that goes while it walks (a progress dialog closing)
        # fails the dump, and it is taken again; a window that is itself gone fails every time.
        for attempt in range(5):
            r = subprocess.run(["xwd", "-silent", "-id", str(wid)], env=self.env, capture_output=True,
                               timeout=BOUND)
            if r.returncode == 0:
                return Picture.from_xwd(r.stdout)
            if b"BadWindow" not in r.stderr:
                break
        raise DisplayError("xwd failed: %s" % r.stderr.decode(errors="replace"))

    def shot(self, name, wid=None):
        """The screen (or a window) kept as <name>.png in the build folder's screenshots."""
        if not SHOT_DIR:
            return None
        os.makedirs(SHOT_DIR, exist_ok=True)
        path = os.path.join(SHOT_DIR, name + ".png")
        self.grab(wid).save_png(path)
        return path

    def settled(self, wid):
        """The window's picture once two grabs a moment apart agree: the painting it had queued is done."""
        last = self.grab(wid)
        deadline = time.monotonic() + BOUND
        while time.monotonic() < deadline:
            time.sleep(0.15)
            now = self.grab(wid)
            if now.pixels == last.pixels:
                return now
            last = now
        raise DisplayError("the window kept changing")

    # ---- the program ----------------------------------------------------------------------------

    def start(self, files, startup_dialogs=False, native_windows=False, environment=None, cwd=None):
        home = os.path.join(self.root, "home")
        runtime = os.path.join(self.root, "run")
        os.makedirs(home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        # Whatever a test made in its folders before the start is the user's, as the user's own files are.
        self.give(self.root)
        env = dict(self.env)
        env["HOME"] = home
        env["ZUKA_HOME"] = home
        env["XDG_RUNTIME_DIR"] = runtime
        env["LD_LIBRARY_PATH"] = LIBS
        env.setdefault("ASAN_OPTIONS", "halt_on_error=1:abort_on_error=1:detect_leaks=0")
        if not startup_dialogs:
            # The dialogs of a first start (file association, tips) have their own flow.
            env["ZUKA_NO_STARTUP_DIALOGS"] = "1"
        env.update(environment or {})
        if native_windows:
            # Every widget an X window of its own, laid out as it is without one: the server then
            # reports where each control of a window lies, and what its parent cuts off.
            env["QT_USE_NATIVE_WINDOWS"] = "1"
        self.log = open(os.path.join(self.root, "program.log"), "wb")
        self.app = subprocess.Popen(as_user() + [PROGRAM] + files, env=env, cwd=cwd or self.root,
                                    stdout=self.log, stderr=subprocess.STDOUT)
        if startup_dialogs:
            return None
        self.frame = wait_for(lambda: self.frame_window(), "the main window")
        self.x("xdotool", "windowactivate", "--sync", str(self.frame))
        return self.frame

    def frame_window(self):
        """The main window: the largest window of the program (the tips dialog may show over it)."""
        best, area = None, 0
        for wid in self.windows():
            try:
                x, y, w, h = self.geometry(wid)
            except DisplayError:
                continue  # gone since it was listed (a progress dialog that closed)
            if w * h > area:
                best, area = wid, w * h
        return best if area >= 300 * 200 else None

    def alive(self):
        return self.app is not None and self.app.poll() is None

    def end_program(self):
        """Ends the program and wipes its home: the X server and the window manager stay for the next."""
        if self.app is not None and self.app.poll() is None:
            self.app.kill()
            self.app.wait(timeout=BOUND)
        if self.app is not None:
            self.log.close()
        self.app = None
        for folder in ("home", "run"):
            shutil.rmtree(os.path.join(self.root, folder), ignore_errors=True)

    def stop(self):
        self.end_program()
        for p in reversed(self.procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(timeout=BOUND)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(self.root, ignore_errors=True)

    def program_log(self):
        try:
            with open(os.path.join(self.root, "program.log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def write(self, name, data):
        path = os.path.join(self.root, name)
        with open(path, "wb") as f:
            f.write(data)
        self.give(path)
        return path

    def read(self, name):
        with open(os.path.join(self.root, name), "rb") as f:
            return f.read()

    def save_and_read(self, name, old):
        """Ctrl+S in the frame, then the file's bytes once they changed from `old`."""
        self.key("ctrl+s")
        return wait_for(lambda: (lambda b: b if b != old else None)(self.read(name)), "the file to be saved")

    def steady_geometry(self, wid):
        """The window's place and size once two looks a moment apart agree."""
        last = self.geometry(wid)
        deadline = time.monotonic() + BOUND
        while time.monotonic() < deadline:
            time.sleep(0.25)
            now = self.geometry(wid)
            if now == last:
                return now
            last = now
        raise DisplayError("window %s kept moving" % wid)

    def frame_client(self):
        return self.frame_client_of(self.frame)

    def cut_off(self, wid):
        """The windows inside a window that their parent does not show whole, as (child, parent) pairs
        of (x, y, w, h) on the screen: a control cut off at the edge of a box, of a page or of the window,
        or a body larger than the area that scrolls it. Only windows the server shows count; a program
        started with native windows makes every control such a window."""
        shown = set(int(w) for w in self.x("xdotool", "search", "--onlyvisible", "--classname", ".").split())
        tree = self.x("xwininfo", "-tree", "-id", str(wid))
        chain = [(0, self.frame_client_of(wid))]  # (indent, place) of the windows above the line read
        cut = []
        for line in tree.splitlines():
            m = re.match(r"^(\s*)(0x[0-9a-f]+) .*\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$", line)
            if not m:
                continue
            indent = len(m.group(1))
            while len(chain) > 1 and chain[-1][0] >= indent:
                chain.pop()
            child = (int(m.group(5)), int(m.group(6)), int(m.group(3)), int(m.group(4)))
            if int(m.group(2), 16) not in shown:
                chain.append((indent, None))
                continue
            parent = chain[-1][1]
            if parent is not None and (child[0] < parent[0] or child[1] < parent[1] or
                                       child[0] + child[2] > parent[0] + parent[2] or
                                       child[1] + child[3] > parent[1] + parent[3]):
                cut.append((child, parent))
            chain.append((indent, child if parent is not None else None))
        return cut

    def frame_client_of(self, wid):
        """A window's inside, without the window manager's frame: (x, y, w, h) on the screen."""
        info = self.x("xwininfo", "-id", str(wid))
        cx = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        cy = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        cw = int(re.search(r"Width:\s+(\d+)", info).group(1))
        ch = int(re.search(r"Height:\s+(\d+)", info).group(1))
        return cx, cy, cw, ch


class DisplayCase(unittest.TestCase):
    WIDTH, HEIGHT = 1600, 1000

    def setUp(self):
        self.d = Display(self.WIDTH, self.HEIGHT)

    def tearDown(self):
        log = self.d.program_log()
        alive = self.d.alive()
        self.d.stop()
        if not alive and log:
            sys.stderr.write(log[-4000:])

    def open_text(self, data=b"line one\r\nline two\r\n", name="a.txt"):
        path = self.d.write(name, data)
        self.d.start([path])
        return path

    def click_text(self, row=1):
        """A click in the text of the active document window, near its top left."""
        cx, cy, cw, ch = self.d.frame_client()
        # The view lies below the menu bar and the toolbars, right of the outline pane; its middle is
        # text in every layout.
        self.d.click(cx + cw * 2 // 3, cy + ch // 2)

    def close_dialogs(self, what):
        """Escape in each window over the main window, the newest first, until none is left."""
        for _ in range(4):
            extra = [w for w in self.d.windows() if w != self.d.frame]
            if not extra:
                return
            self.d.x("xdotool", "windowactivate", "--sync", str(extra[-1]))
            self.d.key("Escape")
            try:
                self.d.wait_gone(extra[-1], what)
            except DisplayError:
                pass
        raise DisplayError("windows left open after %s: %s" % (what, [self.d.name(w) for w in self.d.windows()]))


class Flows(DisplayCase):
    def popups(self):
        return self.d.popups()

    def test_typing_after_a_menu_item_chosen_with_the_mouse(self):
        original = b"line one\r\nline two\r\n"
        self.open_text(original)
        self.click_text()
        self.d.key("ctrl+Home")
        # Where 表示 stands on the menu bar: its menu opens under its title.
        self.d.key("alt+v")
        menu = wait_for(self.popups, "the 表示 menu")[0]
        title_x = self.d.geometry(menu)[0]
        self.d.key("Escape", "Escape")
        wait_for(lambda: not self.popups(), "the menu to close")
        # Now with the mouse: a click on the title, then on フォントを大きく, the eighth of its 13
        # commands (five, a separator, then レイアウトモード, 行番号, フォントを大きく).
        cx, cy, cw, ch = self.d.frame_client()
        self.d.click(title_x + 12, cy + 10)
        menu = wait_for(self.popups, "the 表示 menu opened with the mouse")[0]
        x, y, w, h = self.d.geometry(menu)
        separator = 9
        row = (h - 8 - 2 * separator) / 13.0
        self.d.click(x + w // 3, y + 4 + separator + int(row * 7.5))
        wait_for(lambda: not self.popups(), "the menu to close")
        self.d.type("xy")
        data = self.d.save_and_read("a.txt", original)
        self.assertEqual(data, b"xyline one\r\nline two\r\n")


    def bar_picture(self):
        """The menu bar's strip of the main window, once its painting is done."""
        picture = self.d.settled(self.d.frame)
        rows = 3 * picture.width
        return picture.pixels[:rows * 18]

    def test_a_lone_alt_selects_the_menu_bar_without_opening_a_menu(self):
        original = b"line one\r\nline two\r\n"
        self.open_text(original)
        self.click_text()
        self.d.key("ctrl+Home")
        # Where 編集 opens its menu, by its access key.
        edit_x = self.d.geometry(self.d.open_menu("e")[0])[0]
        self.d.key("Escape", "Escape")
        wait_for(lambda: not self.popups(), "the menu to close")
        plain = self.bar_picture()
        # A lone Alt: the bar shows its first title selected, and no menu opens.
        self.d.key("alt")
        wait_for(lambda: self.bar_picture() != plain, "the bar to show its selection")
        self.d.shot("display-menubar-selected")
        time.sleep(0.3)
        self.assertEqual(self.popups(), [], "a lone Alt opened a menu")
        # Right, then Down, opens the second menu, 編集, under its title.
        self.d.key("Right", "Down")
        menu = wait_for(self.popups, "the 編集 menu")[0]
        self.assertEqual(self.d.geometry(menu)[0], edit_x)
        # Esc closes it back to the bar, Esc again leaves the bar: the keys are the document's again.
        self.d.key("Escape", "Escape")
        wait_for(lambda: not self.popups(), "the menu to close")
        self.d.type("xy")
        data = self.d.save_and_read("a.txt", original)
        self.assertEqual(data, b"xyline one\r\nline two\r\n")
        wait_for(lambda: self.bar_picture() == plain, "the bar to show no selection")
        # A second lone Alt leaves the bar as well.
        self.d.key("alt")
        wait_for(lambda: self.bar_picture() != plain, "the bar to show its selection again")
        self.d.key("alt")
        wait_for(lambda: self.bar_picture() == plain, "the bar to be left")
        self.d.type("z")
        self.assertEqual(self.d.save_and_read("a.txt", data), b"xyzline one\r\nline two\r\n")

    def test_alt_f_then_the_letter_of_exit_ends_the_program(self):
        self.open_text()
        self.click_text()
        self.d.key("alt+f")
        wait_for(lambda: self.popups(), "the ファイル menu")
        self.d.key("x")
        wait_for(lambda: self.d.app.poll() is not None, "the program to exit")
        self.assertEqual(self.d.app.returncode, 0)

    def test_the_warning_shown_while_the_first_file_opens_closes_nothing(self):
        """A first file with a character Shift-JIS lacks warns while it is read; the close of untouched
        documents that the second file's open asked for runs in the box's loop, where the first one is
        not named yet, and must leave it (it freed the document under its own open)."""
        a = self.d.write("a.txt", b"dash \xe2\x80\x93 here\n")
        b = self.d.write("b.txt", b"plain\n")
        self.d.env["ZUKA_NO_STARTUP_DIALOGS"] = "1"
        self.d.start([a, b], startup_dialogs=True)
        box = wait_for(lambda: next((w for w in self.d.windows() if self.d.name(w) == "Zuka"), None), "the warning")
        self.d.x("xdotool", "windowactivate", "--sync", str(box))
        self.d.key("Return")
        self.d.wait_gone(box, "the warning to close")
        self.d.frame = wait_for(lambda: self.d.frame_window(), "the main window")
        self.d.settled(self.d.frame)
        self.d.shot("lossy_first_file")
        self.assertTrue(self.d.alive(), self.d.program_log()[-3000:])
        self.assertNotIn("Sanitizer", self.d.program_log())

    def test_window_menu_lists_the_documents_and_its_entries_act(self):
        a = self.d.write("a.txt", b"aaa\r\n")
        b = self.d.write("b.txt", b"bbb\r\n")
        self.d.start([a, b])
        self.click_text()
        # The list at the foot of ウィンドウ: its entries "1" and "2" activate the two documents, so
        # that what is typed after each goes into a different one.
        for digit in ("1", "2"):
            self.d.key("alt+w")
            wait_for(lambda: self.popups(), "the ウィンドウ menu")
            self.d.key(digit)
            wait_for(lambda: not self.popups(), "the menu to close")
            self.d.key("ctrl+Home")
            self.d.type(digit)
            self.d.key("ctrl+s")
        texts = {}
        wait_for(lambda: (texts.update(a=self.d.read("a.txt"), b=self.d.read("b.txt")) or
                          (texts["a"] != b"aaa\r\n" and texts["b"] != b"bbb\r\n")), "both documents saved")
        self.assertEqual(sorted([texts["a"][:1], texts["b"][:1]]), [b"1", b"2"])
        self.assertEqual(sorted([texts["a"][1:], texts["b"][1:]]), [b"aaa\r\n", b"bbb\r\n"])
        # 上下に並べて表示, 左右に並べて表示, 重ねて表示 and アイコンの整列 act without a word, and
        # すべて閉じる (enabled) closes both: typing then changes no file.
        for letter in ("v", "t", "c", "s"):
            self.d.key("alt+w")
            wait_for(lambda: self.popups(), "the ウィンドウ menu")
            self.d.key(letter)
            wait_for(lambda: not self.popups(), "the menu to close")
        self.d.key("alt+w")
        wait_for(lambda: self.popups(), "the ウィンドウ menu")
        self.d.key("l")
        wait_for(lambda: not self.popups(), "the menu to close")
        self.d.key("alt+w")
        menu = wait_for(lambda: self.popups(), "the ウィンドウ menu")
        self.d.key("Escape")
        self.assertTrue(self.d.alive())
        self.assertEqual((self.d.read("a.txt"), self.d.read("b.txt")), (texts["a"], texts["b"]))

    def test_frame_keys_work_from_the_outline_pane(self):
        self.open_text()
        self.click_text()
        # Ctrl+F5 moves the keyboard to the outline pane; F8 there opens the type sheet.
        self.d.key("ctrl+F5")
        before = self.d.windows()
        self.d.key("F8")
        sheet = self.d.wait_new_window(before, "the type sheet from the outline pane")
        self.d.key("Escape")
        self.d.wait_gone(sheet, "the type sheet to close")
        # Back in the view the keyboard types there again.
        self.d.key("ctrl+F5")
        self.d.key("ctrl+Home")
        self.d.type("q")
        self.assertEqual(self.d.save_and_read("a.txt", b"line one\r\nline two\r\n"), b"qline one\r\nline two\r\n")

    def test_window_list_takes_the_keyboard(self):
        a = self.d.write("a.txt", b"aaa\r\n")
        b = self.d.write("b.txt", b"bbb\r\n")
        self.d.start([a, b])
        self.click_text()
        before = self.d.windows()
        self.d.key("alt+w")
        wait_for(lambda: self.popups(), "the ウィンドウ menu")
        self.d.key("w")
        dialog = self.d.wait_new_window(before, "the window list")
        self.d.key("Return")
        self.d.wait_gone(dialog, "the window list to close on Return")
        self.d.key("ctrl+s")
        self.d.key("ctrl+Tab")
        self.d.key("ctrl+s")
        # Return acted on the list: neither document got a new line.
        self.assertEqual(self.d.read("a.txt"), b"aaa\r\n")
        self.assertEqual(self.d.read("b.txt"), b"bbb\r\n")

    # ---- menu geometry, from the popup's own picture size ----------------------------------------

    def row_height(self, menu):
        return self.menu_metrics(menu)[0]

    def top_margin(self, menu):
        return self.menu_metrics(menu)[1]

    def separator_height(self, row):
        return self._sep

    def menu_metrics(self, menu):
        """Row height and top margin of a popup of 表示: its 14 commands and 2 separators."""
        x, y, w, h = self.d.geometry(menu)
        # Fusion menus: a margin of a few pixels above and below, separators of a fixed small height.
        margin = 3 if h > 0 else 0
        self._sep = 9
        row = (h - 2 * margin - 2 * self._sep) / 14.0
        return row, margin


class ClipboardForOtherPrograms(DisplayCase):
    """Text copied for another program, read back by one (xclip) from the X clipboard."""

    def clipboard(self):
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.d.env, capture_output=True,
                           timeout=BOUND)
        return r.stdout if r.returncode == 0 else None

    def test_lines_copied_from_a_crlf_document_reach_other_programs_with_lf(self):
        self.assertTrue(shutil.which("xclip"), "xclip is missing (scripts/install-deps.sh installs it)")
        original = sjis("一行目\r\nline two\r\n三\r\n")
        self.open_text(original)
        self.click_text()
        # The first two lines, their line ends included, selected with the keyboard and copied.
        self.d.key("ctrl+Home", "shift+Down", "shift+Down", "ctrl+c")
        data = wait_for(self.clipboard, "the copied text on the clipboard")
        self.assertEqual(data, "一行目\nline two\n".encode("utf-8"))
        # The document itself keeps its CR LF: saved after a change, its other lines are as they were.
        self.d.key("ctrl+End")
        self.d.type("x")
        self.assertEqual(self.d.save_and_read("a.txt", original), original + b"x")


# Every menu command of the menu bar that opens a dialog or a property sheet, by the access keys of its
# menu and item, with the name of the command and whether it needs lines selected. The walk sets up
# what the others need: an entry in each favourite list (the delete dialogs), a second document.
MENU_DIALOGS = [
    ("f", ["o"], "開く", False), ("f", ["g"], "別のZukaで開く", False), ("f", ["a"], "名前を付けて保存", False),
    ("f", ["i"], "カーソル位置に挿入", False), ("f", ["p"], "印刷", False), ("f", ["u"], "プリンタの設定", False),
    ("f", ["y"], "印刷ページ設定", False), ("f", ["w"], "現ドキュメント印刷ページ設定", False),
    ("f", ["f", "d"], "お気に入りのファイルから削除", False),
    ("f", ["e", "d"], "お気に入りのディレクトリから削除", False),
    ("f", ["k", "d"], "お気に入りの挿入ファイルから削除", False),
    ("e", ["g"], "行番号ジャンプ", False), ("e", ["i", "b"], "行頭に文字入力", False),
    ("e", ["i", "e"], "行末に文字入力", False), ("e", ["i", "c"], "コントロールコード", False),
    ("e", ["o", "b"], "ブロックソート", True),
    ("k", ["f"], "検索", False), ("k", ["r"], "置換", False), ("k", ["g"], "grep", False),
    ("k", ["j"], "マーク位置へジャンプ", False),
    ("t", ["e"], "文字列罫線編集", False), ("t", ["bracketleft"], "暗号化", False),
    ("t", ["bracketright"], "復号化", False), ("t", ["d"], "文字コードダンプ", True),
    ("m", ["m"], "スクリプト登録", False), ("m", ["t"], "タイプ別スクリプト登録", False),
    ("m", ["r"], "スクリプトを指定して実行", False),
    ("w", ["w"], "ウィンドウ一覧", False),
    ("o", ["d"], "ドキュメント情報", False), ("o", ["p"], "タイプ別プロパティ", False),
    ("o", ["k"], "共通プロパティ", False), ("o", ["c"], "カスタマイズ", False), ("o", ["g"], "プロパティ管理", False),
    ("o", ["r"], "設定読込", False), ("o", ["s"], "設定保存", False), ("o", ["f"], "ファイル関連付け", False),
    ("o", ["w"], "予約語編集", False), ("o", ["x"], "外部コマンド実行", False), ("o", ["t"], "ワンポイント", False),
    ("o", ["a"], "バージョン番号", False),
]


class DialogsOnSmallScreen(DisplayCase):
    WIDTH, HEIGHT = 1024, 768

    def inside(self, wid):
        left, top, width, height = self.d.workarea()
        x, y, w, h = self.d.geometry(wid)
        if x < left or y < top or x + w > left + width or y + h > top + height:
            return "%s at %d,%d size %dx%d, screen %dx%d" % (self.d.name(wid), x, y, w, h, width, height)
        return None

    def close_all_but(self, keep):
        """Escape in each window the walk opened, the newest first, until only `keep` are left."""
        for _ in range(6):
            extra = [w for w in self.d.windows() if w not in keep]
            if not extra:
                return
            wid = extra[-1]
            self.d.x("xdotool", "windowactivate", "--sync", str(wid))
            self.d.key("Escape")
            try:
                wait_for(lambda: wid not in self.d.windows(), "the dialog to close", bound=5)
            except DisplayError:
                pass
        raise DisplayError("dialogs left open: %s" % [self.d.name(w) for w in self.d.windows() if w not in keep])

    def test_every_dialog_of_the_menus_opens_inside_the_screen(self):
        # Two documents (the second active), a selection, and one entry in each favourite list.
        other = self.d.write("b.txt", b"other text\r\nsecond line\r\nthird line\r\n")
        path = self.d.write("a.txt", b"line one\r\nline two\r\n")
        self.d.start([other, path])
        self.click_text()
        for popup in ("f", "e", "k"):
            self.d.open_menu("f")
            self.d.key(popup, "a")
            wait_for(lambda: not self.d.popups(), "the menu to close")
        self.close_all_but([self.d.frame])
        failures, missing = [], []
        for menu, keys, what, selected in MENU_DIALOGS:
            keep = [self.d.frame]
            self.d.x("xdotool", "windowactivate", "--sync", str(self.d.frame))
            self.d.key("ctrl+Home", *(["shift+Down", "shift+Down"] if selected else []))
            self.d.open_menu(menu)
            self.d.key(*keys)
            try:
                wid = self.d.wait_new_window(keep, what, bound=10)
            except DisplayError:
                missing.append(what)
                self.d.key("Escape", "Escape", "Escape")
                continue
            # A sheet or dialog that shows a second window at once (a message): every one is judged, once
            # its place stopped changing (a sheet is placed again when its first page grew it).
            time.sleep(0.3)
            for w in [w for w in self.d.windows() if w not in keep]:
                self.d.steady_geometry(w)
                bad = self.inside(w)
                if bad:
                    failures.append(what + ": " + bad)
            # The picture once the dialog painted itself (a window not yet painted shows one colour).
            top = [w for w in self.d.windows() if w not in keep][-1]
            wait_for(lambda: len(set(self.d.grab(top).pixels[::997])) > 3, what + " painted")
            self.d.shot("dialog-%dx%d-%s-%s" % (self.WIDTH, self.HEIGHT, menu, "".join(k[:1] for k in keys)))
            self.close_all_but(keep)
            self.assertTrue(self.d.alive(), "the program ended after " + what)
        self.assertEqual((failures, missing), ([], []))

    def test_the_first_start_dialogs_open_inside_the_screen(self):
        # A first start offers the file association, then the tip of the day.
        self.d.start([self.d.write("a.txt", b"a\r\n")], startup_dialogs=True)
        for what, title in (("the association dialog", "Zuka へのﾌｧｲﾙ関連付け"), ("the tip", "Zuka One Point Tips")):
            wid = wait_for(lambda: next((w for w in self.d.windows() if self.d.name(w) == title), None), what)
            bad = self.inside(wid)
            self.assertIsNone(bad, what)
            self.d.x("xdotool", "windowactivate", "--sync", str(wid))
            self.d.key("Escape")
            self.d.wait_gone(wid, what + " to close")


class DialogsOnLargeScreen(DialogsOnSmallScreen):
    WIDTH, HEIGHT = 1600, 1000


class PaintingOnTheDisplay(DisplayCase):
    """What the X server shows after a change is what a full repaint (再描画 in every pane) shows, pixel
    for pixel, the caret's blink aside. Both pictures of each case are kept in the screenshots."""
    WIDTH, HEIGHT = 1024, 768
    TEXT = b"".join(b"line %d of the sample text to paint\r\n" % i for i in range(1, 121))

    def redraw(self):
        self.d.open_menu("v")
        self.d.key("d")
        wait_for(lambda: not self.d.popups(), "the menu to close")

    def expect_as_full_repaint(self, name, panes=1):
        partial = self.d.settled(self.d.frame)
        # Each pane redrawn in turn, from the active one round to it again (F6, the next pane), so that
        # the same pane has the keyboard in both pictures.
        for pane in range(panes):
            self.redraw()
            if panes > 1:
                self.d.key("F6")
        full = self.d.settled(self.d.frame)
        if SHOT_DIR:
            os.makedirs(SHOT_DIR, exist_ok=True)
            partial.save_png(os.path.join(SHOT_DIR, name + "-partial.png"))
            full.save_png(os.path.join(SHOT_DIR, name + "-full.png"))
        self.assertEqual(partial.differences(full), [], name)

    def test_enlarged_window(self):
        self.d.start([self.d.write("a.txt", self.TEXT)])
        self.click_text()
        self.d.x("xdotool", "windowsize", "--sync", str(self.d.frame), "700", "413", check=True)
        self.expect_as_full_repaint("display-paint-before-enlarging")
        self.d.x("xdotool", "windowsize", "--sync", str(self.d.frame), "1000", "700", check=True)
        self.expect_as_full_repaint("display-paint-enlarged")

    def test_split_then_the_end_of_the_text(self):
        self.d.start([self.d.write("a.txt", self.TEXT)])
        self.click_text()
        self.d.key("alt+F5", "ctrl+End")
        self.expect_as_full_repaint("display-paint-split-end", panes=2)

    def test_keys_sent_without_delay(self):
        """Keys that arrive faster than the view paints, as a held-down key's repeats or typing ahead
        send them, are all taken in their order, and the window ends as a full repaint shows it."""
        path = self.d.write("a.txt", self.TEXT)
        self.d.start([path])
        self.click_text()
        self.d.key("ctrl+Home")
        keys = (["Down"] * 60 + ["End"] + ["a", "b", "c"] * 5 + ["Return"] + ["q"] * 30 + ["BackSpace"] * 5
                + ["Up"] * 30 + ["Home"] + ["Delete"] * 4)
        self.d.x("xdotool", "key", "--delay", "0", *keys, check=True)
        # The program paints once it has taken every key the X server holds, so the window may stand
        # still meanwhile: the save that follows them tells when they are all taken.
        lines = self.TEXT.split(b"\r\n")
        lines[60] += b"abc" * 5
        lines.insert(61, b"q" * 25)
        lines[31] = lines[31][4:]
        self.assertEqual(self.d.save_and_read("a.txt", self.TEXT), b"\r\n".join(lines))
        self.expect_as_full_repaint("display-paint-keys-without-delay")

    def test_window_left_behind_by_many_files(self):
        """Of many files given at once only the window in front is painted; windows left behind it,
        brought to the front in turn, each show what a full repaint of them shows."""
        files = [self.d.write("f%02d.txt" % i, b"file %d\r\n" % i + self.TEXT) for i in range(12)]
        self.d.start(files)
        self.click_text()
        for turn in range(2):
            self.d.key("ctrl+Tab")
            self.expect_as_full_repaint("display-paint-window-behind-%d" % turn)

    def test_first_start_tip_closed_over_the_view(self):
        self.d.start([self.d.write("a.txt", self.TEXT)], startup_dialogs=True)
        for what, title in (("the association dialog", "Zuka へのﾌｧｲﾙ関連付け"), ("the tip", "Zuka One Point Tips")):
            wid = wait_for(lambda: next((w for w in self.d.windows() if self.d.name(w) == title), None), what)
            self.d.settled(wid)
            self.d.x("xdotool", "windowactivate", "--sync", str(wid))
            self.d.key("Escape")
            self.d.wait_gone(wid, what + " to close")
        self.d.frame = wait_for(lambda: self.d.frame_window(), "the main window")
        self.expect_as_full_repaint("display-paint-after-tip")


class SharedDisplayCase(DisplayCase):
    """Cases that each start the program anew on one X server of the class's size, kept for all of them:
    a server and its window manager take a while to start."""

    @classmethod
    def setUpClass(cls):
        cls.shared = Display(cls.WIDTH, cls.HEIGHT)

    @classmethod
    def tearDownClass(cls):
        cls.shared.stop()

    def setUp(self):
        self.d = self.shared

    def tearDown(self):
        log = self.d.program_log()
        alive = self.d.alive()
        self.d.end_program()
        if not alive and log:
            sys.stderr.write(log[-4000:])


# A full-width square in every place of every line: each document window's text is a block of black
# wherever it shows, from which its place and size are read.
BLOCK_TEXT = ("■" * 160 + "\r\n").encode("cp932") * 90


def boxes_of(picture, match, region=None):
    """The bounding box (x0, y0, x1, y1) of the pixels for which `match(r, g, b)` holds, within
    `region` (x0, y0, x1, y1) of the picture; None when there are none."""
    x0, y0, x1, y1 = region or (0, 0, picture.width, picture.height)
    box = None
    stride = 3 * picture.width
    for y in range(y0, y1):
        row = picture.pixels[y * stride + 3 * x0:y * stride + 3 * x1]
        xs = [i for i in range(0, len(row), 3) if match(row[i], row[i + 1], row[i + 2])]
        if xs:
            a, b = x0 + xs[0] // 3, x0 + xs[-1] // 3
            box = (a, y, b, y) if box is None else (min(box[0], a), box[1], max(box[2], b), y)
    return box


def highlight(r, g, b):
    """The style's highlight blue: the active document window's title bar, a selected tree item."""
    return abs(r - 46) < 12 and abs(g - 135) < 12 and abs(b - 192) < 12


# Runs of 200 pixels and more of that blue (its three bytes never stand for one another).
HIGHLIGHT_RUN = re.compile(rb"(?:[\x23-\x39][\x7c-\x92][\xb5-\xcb]){200,}")


def active_title_bar(picture):
    """The box of the active document window's title bar: the rows' longest runs of highlight blue
    of 200 pixels and more (the outline pane's selected item is shorter); None when none shows."""
    box = None
    stride = 3 * picture.width
    for y in range(picture.height):
        runs = [m.span() for m in HIGHLIGHT_RUN.finditer(picture.pixels, y * stride, (y + 1) * stride)
                if (m.start() - y * stride) % 3 == 0]
        if runs:
            start, end = max(runs, key=lambda r: r[1] - r[0])
            a, b = (start - y * stride) // 3, (end - y * stride) // 3 - 1
            box = (a, y, b, y) if box is None else (min(box[0], a), box[1], max(box[2], b), y)
    return box


def black(r, g, b):
    return r < 40 and g < 40 and b < 40


class WindowsAndSheetsOnSmallScreen(SharedDisplayCase):
    """The Window menu's arrangements and list, the property sheets, the program's icon and its keys on
    keyboards of other layouts, on a screen of a given size."""
    WIDTH, HEIGHT = 1024, 768

    def start_with_documents(self, count):
        files = [self.d.write("doc%d.txt" % i, BLOCK_TEXT) for i in range(count)]
        self.d.start(files)
        self.click_text()

    def window_menu(self, letter):
        self.d.open_menu("w")
        self.d.key(letter)
        wait_for(lambda: not self.d.popups(), "the menu to close")

    def front_window(self):
        """The place of the active document window's title bar and the foot of its text, once the
        picture stands still: (left, top, right, text bottom) on the screen."""
        picture = self.d.settled(self.d.frame)
        fx, fy, fw, fh = self.d.frame_client()
        title = active_title_bar(picture)
        self.assertIsNotNone(title, "no active document window shows")
        # The text's foot in a strip down the window's middle, where the status bar below shows nothing.
        middle = (title[0] + title[2]) // 2
        text = boxes_of(picture, black, (middle - 10, title[3] + 1, middle + 10, picture.height))
        return (title[0] + fx, title[1] + fy, title[2] + fx, (text[3] if text else title[3]) + fy)

    def test_cascade_leaves_every_window_a_usable_size(self):
        for count in (2, 10):
            self.start_with_documents(count)
            self.window_menu("c")
            self.d.shot("display-cascade-%dx%d-%d" % (self.WIDTH, self.HEIGHT, count))
            cx, cy, cw, ch = self.d.frame_client()
            # Each window in turn brought to the front: all of one size, each one step below and right
            # of another; together they span the area, and each is the area less the steps, its text
            # down to its foot.
            places = []
            for i in range(count):
                places.append(self.front_window())
                self.d.key("ctrl+Tab")
            widths = {p[2] - p[0] for p in places}
            self.assertLessEqual(max(widths) - min(widths), 2, places)
            lefts = sorted(p[0] for p in places)
            tops = sorted(p[1] for p in places)
            steps = {b - a for a, b in zip(lefts, lefts[1:])} | {b - a for a, b in zip(tops, tops[1:])}
            self.assertTrue(all(12 <= s <= 40 for s in steps), (places, steps))
            step = max(steps)
            self.assertGreaterEqual(max(p[2] for p in places), cx + cw - 12, places)
            span = (max(p[2] for p in places) - lefts[0], max(p[3] for p in places) - tops[0])
            self.assertGreaterEqual(min(widths), span[0] - (count - 1) * step - 4, places)
            self.assertGreaterEqual(min(p[3] - p[1] for p in places), span[1] - (count - 1) * step - 60, places)
            self.d.end_program()

    def test_window_menu_past_nine_documents_opens_the_list_of_all(self):
        self.start_with_documents(10)
        before = self.d.windows()
        self.d.open_menu("w")
        self.d.shot("display-window-menu-10-%dx%d" % (self.WIDTH, self.HEIGHT))
        self.d.key("m")
        dialog = self.d.wait_new_window(before, "the window list from その他のウィンドウ", bound=10)
        self.assertEqual(self.d.name(dialog), "ウィンドウ一覧")
        self.d.key("Escape")
        self.d.wait_gone(dialog, "the window list to close")

    # The sheets, by the keys of their commands, and their numbers of pages.
    SHEETS = (("alt+F8", "共通ﾌﾟﾛﾊﾟﾃｨ", 9), ("F8", "ﾀｲﾌﾟ別ﾌﾟﾛﾊﾟﾃｨ", 9), ("ctrl+F8", "ｶｽﾀﾏｲｽﾞ", 3))

    def open_sheet(self, keys, title):
        keep = [self.d.frame]
        self.d.x("xdotool", "windowactivate", "--sync", str(self.d.frame))
        self.d.key(keys)
        sheet = self.d.wait_new_window(keep, title)
        self.assertTrue(self.d.name(sheet).startswith(title), self.d.name(sheet))
        return sheet, self.d.steady_geometry(sheet)

    def turn_pages(self, sheet, count, forward=True):
        """The wheel over the row of tabs: the next (or previous) page, `count` times."""
        x, y, w, h = self.d.frame_client_of(sheet)
        # Without --sync: the pointer may be there already, and a move that moves nothing never ends.
        self.d.x("xdotool", "mousemove", str(x + 24), str(y + 16), check=True)
        for _ in range(count):
            self.d.x("xdotool", "click", "5" if forward else "4", check=True)

    def cancel(self, sheet):
        """The window manager's close (Alt+F4), which a sheet takes as キャンセル."""
        self.d.x("xdotool", "windowactivate", "--sync", str(sheet))
        self.d.key("alt+F4")

    def inside(self, geometry):
        left, top, width, height = self.d.workarea()
        x, y, w, h = geometry
        return left <= x and top <= y and x + w <= left + width and y + h <= top + height

    def test_every_sheet_opens_at_one_size_inside_the_screen_whatever_page_it_shows(self):
        self.d.start([self.d.write("a.txt", b"line one\r\nline two\r\n")], native_windows=True)
        self.click_text()
        cut = []
        for keys, title, pages in self.SHEETS:
            first = None
            for attempt in range(10):
                sheet, geometry = self.open_sheet(keys, title)
                self.assertTrue(self.inside(geometry), "%s at %s" % (title, geometry))
                self.assertEqual(geometry, first or geometry, "%s, open %d" % (title, attempt + 1))
                first = geometry
                if attempt == 0:
                    # Every page in turn: the frame holds each whole as it opened, no control cut off
                    # and nothing to scroll (a page that needs more room would grow the sheet or
                    # scroll).
                    picture = self.d.settled(sheet)
                    for page in range(1, pages + 1):
                        if page > 1:
                            self.turn_pages(sheet, 1)
                            wait_for(lambda: self.d.grab(sheet).pixels != picture.pixels, "page %d of %s" % (page, title))
                            picture = self.d.settled(sheet)
                        self.d.shot("display-sheet-%dx%d-%s-%d" % (self.WIDTH, self.HEIGHT, keys, page), sheet)
                        cut += ["%s, page %d: %s in %s" % ((title, page) + c) for c in self.d.cut_off(sheet)[:3]]
                    self.assertEqual(self.d.steady_geometry(sheet), first, title + " after every page")
                else:
                    # Closed on another page each time: a sheet opens again on the page it was closed on.
                    self.turn_pages(sheet, attempt % pages)
                self.cancel(sheet)
                self.d.wait_gone(sheet, title + " to close")
        if cut:
            self.fail("cut off or scrolled:\n" + "\n".join(cut))

    def window_icon(self, wid):
        out = self.d.x("xprop", "-id", str(wid), "_NET_WM_ICON")
        return out.split("=", 1)[1].strip() if "=" in out else None

    def test_every_window_carries_the_programs_icon(self):
        self.start_with_documents(2)
        icon = self.window_icon(self.d.frame)
        self.assertTrue(icon, "the main window has no icon")
        sheet, geometry = self.open_sheet("alt+F8", "共通ﾌﾟﾛﾊﾟﾃｨ")
        self.assertEqual(self.window_icon(sheet), icon, "the sheet's icon")
        self.cancel(sheet)
        self.d.wait_gone(sheet, "the sheet to close")
        # The document windows' title bars: the program's orange Z, none of the toolkit's green logo.
        self.d.x("xdotool", "windowactivate", "--sync", str(self.d.frame))
        picture = self.d.settled(self.d.frame)
        self.d.shot("display-icons-%dx%d" % (self.WIDTH, self.HEIGHT))
        title = active_title_bar(picture)
        corner = (title[0], title[1], title[0] + 24, title[3] + 1)
        self.assertIsNone(boxes_of(picture, lambda r, g, b: g > 150 and r < 130 and b < 130, corner), "green logo")
        self.assertIsNotNone(boxes_of(picture, lambda r, g, b: r > 200 and 90 < g < 180 and b < 90, corner), "orange Z")

    def status_line(self):
        """The picture of the status bar's strip at the foot of the main window."""
        picture = self.d.grab(self.d.frame)
        return picture.pixels[3 * picture.width * (picture.height - 30):]

    def ex_line_opens_with(self, layout, keys):
        """With the keyboard layout set, the keys open the ex command line: its ":" shows in the
        status bar, which nothing else changes meanwhile; "1d" typed into it and Enter delete the
        first line, as the saved file shows."""
        self.d.x("setxkbmap", layout, check=True)
        try:
            original = b"first line\r\nsecond line\r\n"
            self.d.start([self.d.write("a.txt", original)])
            self.click_text()
            before = self.d.settled(self.d.frame)
            plain = before.pixels[3 * before.width * (before.height - 30):]
            self.d.key(keys)
            wait_for(lambda: self.status_line() != plain, "the ex command line to open", bound=10)
            self.d.type("1d")
            self.d.shot("display-ex-line-%s" % layout)
            self.d.key("Return")
            self.assertEqual(self.d.save_and_read("a.txt", original), b"second line\r\n")
        finally:
            self.d.x("setxkbmap", "us")

    def test_ctrl_colon_opens_the_ex_line_on_a_us_keyboard(self):
        # ':' is Shift+';' there: the key written Ctrl+: is typed as Ctrl+Shift+;.
        self.ex_line_opens_with("us", "ctrl+shift+semicolon")

    def test_ctrl_colon_opens_the_ex_line_on_a_japanese_keyboard(self):
        self.ex_line_opens_with("jp", "ctrl+colon")


class WindowsAndSheetsOnLargeScreen(WindowsAndSheetsOnSmallScreen):
    WIDTH, HEIGHT = 1600, 1000

    # The keys do not depend on the screen's size.
    test_ctrl_colon_opens_the_ex_line_on_a_us_keyboard = None
    test_ctrl_colon_opens_the_ex_line_on_a_japanese_keyboard = None
    test_every_window_carries_the_programs_icon = None


def write_vi_settings(home):
    """A settings hive in `home` whose settings have vi available (viOptions, bit 0, over its default
    0x4C0), as the program's own registry keeps them; its path."""
    os.makedirs(home, exist_ok=True)
    path = os.path.join(home, "registry.sqlite")
    db = sqlite3.connect(path)
    db.executescript(
        "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name BLOB NOT NULL,"
        " fold BLOB NOT NULL);"
        "CREATE UNIQUE INDEX keys_by_name ON keys(parent, fold);"
        "CREATE TABLE vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, name BLOB NOT NULL,"
        " fold BLOB NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
        "CREATE UNIQUE INDEX vals_by_name ON vals(key, fold);")
    db.execute("INSERT INTO keys(id, parent, name, fold) VALUES (1, 0, ?, ?), (2, 0, ?, ?)",
               (b"HKEY_CLASSES_ROOT", b"hkey_classes_root", b"HKEY_CURRENT_USER", b"hkey_current_user"))
    parent = 2
    for name in (b"Software", b"ZukaWorks", b"zuka12", b"Settings"):
        parent = db.execute("INSERT INTO keys(parent, name, fold) VALUES (?, ?, ?)",
                            (parent, name, name.lower())).lastrowid
    db.execute("INSERT INTO vals(key, name, fold, type, data) VALUES (?, ?, ?, 4, ?)",
               (parent, b"viOptions", b"vioptions", struct.pack("<I", 0x4C1)))
    db.commit()
    db.close()
    return path


class ViOnTheDisplay(DisplayCase):
    def enable_vi(self):
        """A home whose settings have vi available."""
        write_vi_settings(os.path.join(self.d.root, "home"))

    def test_dot_after_an_operator_search_that_found_nothing(self):
        """d/zzz finds nothing, "." then has no change to repeat and "x" deletes a character: the
        window stays, and the text is what those keys make of it."""
        self.enable_vi()
        original = b"abc foo / def\r\n"
        self.open_text(original)
        self.click_text()
        self.d.key("Escape", "ctrl+Home")
        self.d.type("d/zzz")
        self.d.key("Return")
        self.d.type(".x")
        self.d.shot("display-vi-dot-after-failed-search")
        self.d.type(":w")
        self.d.key("Return")
        data = wait_for(lambda: (lambda b: b if b != original else None)(self.d.read("a.txt")),
                        "the file to be written")
        self.assertTrue(self.d.alive(), "the program ended")
        self.assertIsNotNone(self.d.frame_window(), "the window went")
        self.assertEqual(data, b"bc foo / def\r\n")


class StartAsAnOrdinaryUser(DisplayCase):
    """A first start as a user who owns nothing of the program's folder: no error, and what the user
    marks is kept in the user's own settings."""

    def registry_value(self, key_names, value_name):
        """The data of a value under HKEY_CURRENT_USER\\<key_names...>, read from the program's hive;
        None while it is not there."""
        try:
            db = sqlite3.connect("file:%s?mode=ro" % os.path.join(self.d.root, "home", "registry.sqlite"), uri=True)
            try:
                # Names as the program wrote them, as bytes whatever their column's type.
                parent = (0,)
                for name in [b"HKEY_CURRENT_USER"] + key_names:
                    parent = parent and db.execute("SELECT id FROM keys WHERE parent = ? AND CAST(name AS BLOB) = ?",
                                                   (parent[0], name)).fetchone()
                row = parent and db.execute("SELECT data FROM vals WHERE key = ? AND CAST(name AS BLOB) = ?",
                                            (parent[0], value_name)).fetchone()
                return row[0] if row else None
            finally:
                db.close()
        except sqlite3.Error:
            return None

    def test_the_first_start_shows_the_tip_and_a_mark_goes_to_the_users_settings(self):
        tips = os.path.join(os.path.dirname(PROGRAM), "tips.htm")
        with open(tips, "rb") as f:
            original = f.read()
        self.d.start([self.d.write("a.txt", b"a\r\n")], startup_dialogs=True)
        offer = wait_for(lambda: next((w for w in self.d.windows() if self.d.name(w) == "Zuka へのﾌｧｲﾙ関連付け"), None),
                         "the association offer")
        self.d.x("xdotool", "windowactivate", "--sync", str(offer))
        self.d.key("Escape")
        self.d.wait_gone(offer, "the offer to close")
        # The next window is the tip itself: no message box before it.
        frame = wait_for(lambda: self.d.frame_window(), "the main window")
        tip = self.d.wait_new_window([frame, offer], "the window after the offer")
        self.assertEqual(self.d.name(tip), "Zuka One Point Tips")
        self.d.settled(tip)
        self.d.shot("display-user-first-tip", tip)
        # ﾏｽﾀｰ済み(&M): the first tip's mark, in the user's settings under the tip's title.
        self.d.x("xdotool", "windowactivate", "--sync", str(tip))
        self.d.key("alt+m")
        title = "矩形選択で列をまとめて編集する</b></p>".encode("cp932")
        mark = wait_for(lambda: self.registry_value([b"Software", b"ZukaWorks", b"zuka12", b"Tip", b"Mastered"], title),
                        "the mark in the user's settings")
        self.assertEqual(struct.unpack("<I", mark)[0], 1)
        self.d.key("Escape")
        self.d.wait_gone(tip, "the tip to close")
        self.assertEqual(self.d.windows(), [frame])
        with open(tips, "rb") as f:
            self.assertEqual(f.read(), original)
        self.assertTrue(self.d.alive())


class DialogsByKeyboard(SharedDisplayCase):
    """Dialogs and sheets as the keyboard meets them: a sheet keeps every key while it is open, Alt and
    a letter is the mnemonic of a control and never typed, and the edit a dialog opens on has its text
    selected."""
    WIDTH, HEIGHT = 1600, 1000

    def test_nothing_behind_an_open_sheet_takes_keys(self):
        original = b"line one\r\n"
        self.open_text(original)
        self.click_text()
        before = self.d.windows()
        self.d.key("F8")
        sheet = self.d.wait_new_window(before, "the type sheet")
        self.d.steady_geometry(sheet)
        # A click on the page, off its controls: the page itself has the keyboard.
        x, y, w, h = self.d.frame_client_of(sheet)
        self.d.click(x + w // 2, y + h * 3 // 4)
        # The keys of the other sheets and of a new document, then Escape: a sheet any of them opened
        # would take the Escape, and the first would stay.
        self.d.key("F8", "alt+F8", "ctrl+F8", "ctrl+n")
        self.d.shot("display-sheet-keys-behind", sheet)
        self.d.key("Escape")
        self.d.wait_gone(sheet, "the sheet to close on one Escape")
        self.assertEqual(self.d.windows(), before)
        # No new document took the keyboard: what is typed goes into the file.
        self.d.key("ctrl+Home")
        self.d.type("q")
        self.assertEqual(self.d.save_and_read("a.txt", original), b"q" + original)

    def test_alt_and_a_letter_acts_on_the_control_it_underlines(self):
        original = b"a1c a2c abc\r\n"
        self.open_text(original)
        self.click_text()
        before = self.d.windows()
        # 置換: 検索文字列 has the focus; Alt+T (置換文字列(&T)) moves it to the next box, Alt+E checks
        # 正規表現(&E), Alt+A presses すべて置換(&A).
        self.d.open_menu("k")
        self.d.key("r")
        dialog = self.d.wait_new_window(before, "the replace dialog")
        self.d.settled(dialog)
        self.d.type("a.c")
        self.d.key("alt+t")
        self.d.type("Z")
        self.d.key("alt+e")
        self.d.shot("display-mnemonics-replace", dialog)
        self.d.key("alt+a")
        # What the replacing says, if anything, then the dialog, closed.
        self.close_dialogs("the replace dialog")
        self.assertEqual(self.d.save_and_read("a.txt", original), b"Z Z Z\r\n")

    def test_the_pattern_a_dialog_opens_with_is_selected(self):
        original = b"a x b x c\r\n"
        self.open_text(original)
        self.click_text()
        self.d.key("ctrl+Home")
        # Twice Ctrl+F, x, Enter: the second x replaces the first search's pattern, and finds the second.
        for turn in range(2):
            before = self.d.windows()
            self.d.key("ctrl+f")
            dialog = self.d.wait_new_window(before, "the find dialog")
            self.d.settled(dialog)
            self.d.type("x")
            self.d.key("Return")
            self.d.wait_gone(dialog, "the find dialog to close")
        self.assertEqual(self.d.windows(), [self.d.frame], "a message after the search")
        # The find left the second x selected: typed over, it is replaced.
        self.d.type("Q")
        self.assertEqual(self.d.save_and_read("a.txt", original), b"a x b Q c\r\n")


class SettingsAtOnce(SharedDisplayCase):
    """What the user changes acts without a restart."""
    WIDTH, HEIGHT = 1600, 1000

    def test_imported_key_settings_act_at_once(self):
        original = b"line one\r\nline two\r\n"
        self.d.start([self.d.write("a.txt", original)])
        self.click_text()
        self.d.key("ctrl+Home")
        # A key section replaces the whole key table: F2 to the end of the text, Ctrl+S to save.
        stg = self.d.write("keys.stg", ("[keysetting]\nF2 = ドキュメントの最後に移動\nCtrl+S = 上書き保存\n").encode("cp932"))
        self.d.import_settings(stg)
        # The cursor is still at the start, where Ctrl+Home put it (the view has the keyboard again).
        self.d.x("xdotool", "windowactivate", "--sync", str(self.d.frame))
        self.d.key("F2")
        self.d.type("X")
        self.assertEqual(self.d.save_and_read("a.txt", original), original + b"X")


class BarsAfterARestart(DisplayCase):
    WIDTH, HEIGHT = 1600, 1000

    def bars_strip(self):
        """The main window's menu bar and docked toolbars, once painted: its top rows down to the
        document area."""
        picture = self.d.settled(self.d.frame)
        return picture.pixels[:3 * picture.width * 90]

    def test_docked_bars_come_back_where_they_were(self):
        path = self.d.write("a.txt", b"text\r\n")
        self.d.start([path])
        first = self.bars_strip()
        geometry = self.d.geometry(self.d.frame)
        self.d.shot("display-bars-first-start")
        # Ended as a user ends it: the bars' places are stored on the way out.
        self.d.open_menu("f")
        self.d.key("x")
        wait_for(lambda: self.d.app.poll() is not None, "the program to exit")
        self.d.log.close()
        self.d.start([path])
        self.assertEqual(self.d.steady_geometry(self.d.frame), geometry)
        second = self.bars_strip()
        self.d.shot("display-bars-after-restart")
        self.assertTrue(first == second, "the bars moved after the restart")


class OutlinePaneEdge(SharedDisplayCase):
    WIDTH, HEIGHT = 1600, 1000

    def columns(self):
        """Where the pane's own edge shows (its grey line) and where the document area begins (the
        first dark column of its border), in a row through the middle of the main window (screen x)."""
        picture = self.d.settled(self.d.frame)
        fx, fy, fw, fh = self.d.frame_client()
        y = picture.height // 2
        edge = None
        for x in range(60, picture.width // 2):
            r, g, b = picture.pixels[3 * (y * picture.width + x):3 * (y * picture.width + x) + 3]
            if edge is None and r == g == b == 0x9f:
                edge = fx + x
            if r == g == b and r < 0x80:
                return edge, fx + x, fy + y
        raise DisplayError("no document area")

    def drag(self, x, y, dx):
        self.d.x("xdotool", "mousemove", "--sync", str(x), str(y), check=True)
        self.d.x("xdotool", "mousedown", "1", check=True)
        for step in range(1, 6):
            self.d.x("xdotool", "mousemove", "--sync", str(x + dx * step // 5), str(y), check=True)
        self.d.x("xdotool", "mouseup", "1", check=True)

    def test_the_pane_has_one_resize_handle(self):
        self.d.start([self.d.write("a.txt", b"text\r\n")])
        edge, left, y = self.columns()
        # On the pane's own sizing edge; then just left of the document area, where a second handle
        # beside the edge would be: both move the one edge the same way.
        self.drag(edge - 1, y, 50)
        moved = wait_for(lambda: (lambda c: c[1] if c[1] != left else None)(self.columns()), "the edge to move")
        self.assertLessEqual(abs(moved - left - 50), 1)
        self.drag(moved - 3, y, 50)
        final = wait_for(lambda: (lambda c: c[1] if c[1] != moved else None)(self.columns()), "the edge to move again",
                         bound=10)
        self.d.shot("display-outline-edge")
        self.assertEqual(final - moved, moved - left)


class HighScale(SharedDisplayCase):
    """A screen set to a scale factor: the main window and its dialogs open inside the work area, and the
    view is drawn in the screen's pixels."""
    WIDTH, HEIGHT = 1600, 1000
    redraw = PaintingOnTheDisplay.redraw
    expect_as_full_repaint = PaintingOnTheDisplay.expect_as_full_repaint

    def inside(self, wid):
        left, top, width, height = self.d.workarea()
        x, y, w, h = self.d.steady_geometry(wid)
        return (x >= left and y >= top and x + w <= left + width and y + h <= top + height), (x, y, w, h)

    def test_the_main_window_and_dialogs_open_inside_the_screen(self):
        for scale in ("2", "1.5"):
            self.d.start([self.d.write("a.txt", b"text\r\n")], environment={"QT_SCALE_FACTOR": scale})
            ok, where = self.inside(self.d.frame)
            self.d.shot("display-scale-%s" % scale)
            self.assertTrue(ok, "the main window at %s, scale %s" % (where, scale))
            for keys, what in (("ctrl+f", "the find dialog"), ("F8", "the type sheet")):
                self.d.x("xdotool", "windowactivate", "--sync", str(self.d.frame))
                self.d.key(keys)
                dialog = self.d.wait_new_window([self.d.frame], what)
                ok, where = self.inside(dialog)
                self.assertTrue(ok, "%s at %s, scale %s" % (what, where, scale))
                self.d.key("Escape")
                self.d.wait_gone(dialog, what + " to close")
            # The menu's pictures, drawn in the screen's pixels, kept to be looked at.
            self.d.x("xdotool", "windowactivate", "--sync", str(self.d.frame))
            menu = self.d.open_menu("f")[0]
            self.d.shot("display-scale-%s-menu" % scale, menu)
            self.d.key("Escape")
            wait_for(lambda: not self.d.popups(), "the menu to close")
            self.d.end_program()

    def test_text_is_drawn_in_the_screens_pixels(self):
        """At scale 2 the text, the ruled lines and the selection are drawn in the screen's pixels. Drawn
        in units and enlarged, each unit is a block of 2 × 2 pixels of one colour: at one of the four
        ways the blocks can lie on the screen, every block of the view is then of one colour. Drawn in
        the screen's pixels, a glyph's edges fall inside blocks at each of the four."""
        text = ("東京都千代田区丸の内 Hello, world!\r\n┌──┬──┐\r\n│罫線│表　│\r\n└──┴──┘\r\n" * 3).encode("cp932")
        self.d.start([self.d.write("a.txt", text)], environment={"QT_SCALE_FACTOR": "2"})
        self.d.x("xdotool", "windowactivate", "--sync", str(self.d.frame))
        self.d.key("ctrl+Home", "shift+Down", "shift+Right", "shift+Right")
        picture = self.d.settled(self.d.frame)
        self.d.shot("display-scale-2-text", self.d.frame)
        # The view: where its background colour shows (nothing else of the window has it); its first
        # rows of text, which the paint layer alone draws.
        box = boxes_of(picture, lambda r, g, b: (r, g, b) == (255, 251, 240))
        self.assertIsNotNone(box, "the view's background")
        x0, y0, x1, y1 = box[0], box[1], box[2], min(box[3], box[1] + 240)
        stride = 3 * picture.width
        px = picture.pixels
        split = []
        for ox in (0, 1):
            for oy in (0, 1):
                count = 0
                for y in range(y0 + oy, y1 - 1, 2):
                    a, b = y * stride, (y + 1) * stride
                    for x in range(x0 + ox, x1 - 1, 2):
                        i = 3 * x
                        first = px[a + i:a + i + 3]
                        if first != px[a + i + 3:a + i + 6] or first != px[b + i:b + i + 3] or first != px[b + i + 3:b + i + 6]:
                            count += 1
                split.append(count)
        self.assertGreater(min(split), 200, "2 x 2 blocks not of one colour, at each way they may lie: %s" % split)

    def test_rows_scrolled_by_half_pixels_are_what_a_full_repaint_shows(self):
        """At scale 1.5 a line pitch of an odd number of units is a whole and a half device pixels: rows
        scrolled by it cannot move by whole pixels, and what shows after the scroll is what a full
        repaint (再描画) shows."""
        text = "".join("%d行目 の 日本語 ─┼─ line %d\r\n" % (i, i) for i in range(1, 120)).encode("cp932")
        self.d.start([self.d.write("a.txt", text)], environment={"QT_SCALE_FACTOR": "1.5"})
        # 設定読込: a line spacing of one point makes the pitch 17 units.
        stg = self.d.write("pitch.stg", b"[typeprop Default]\nlineSpace = 1\n\n[typeprop txt]\nlineSpace = 1\n")
        self.d.import_settings(stg)
        self.d.x("xdotool", "windowactivate", "--sync", str(self.d.frame))
        self.d.key("ctrl+Home")
        self.d.x("xdotool", "key", "--delay", "40", *(["Down"] * 45), check=True)
        self.expect_as_full_repaint("display-scale-1.5-scrolled")


class ShellCommandOnTheDisplay(SharedDisplayCase):
    WIDTH, HEIGHT = 1600, 1000

    def clipboard(self):
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.d.env, capture_output=True,
                           timeout=BOUND)
        return r.stdout if r.returncode == 0 else None

    def test_escape_on_a_running_command_keeps_what_it_printed(self):
        self.d.start([self.d.write("a.txt", b"text\r\n")])
        self.click_text()
        before = self.d.windows()
        # 外部コマンド実行: a command that prints a line, then waits for ever.
        self.d.open_menu("o")
        self.d.key("x")
        dialog = self.d.wait_new_window(before, "the external command dialog")
        self.d.settled(dialog)
        self.d.type("echo printed-first; sleep 1000")
        self.d.key("Return")
        self.d.wait_gone(dialog, "the dialog to close")
        wait = self.d.wait_new_window(before, "the wait dialog")
        self.d.x("xdotool", "windowactivate", "--sync", str(wait))
        self.d.key("Escape")
        self.d.wait_gone(wait, "the wait dialog to close on Escape")
        self.d.shot("display-shell-stopped")
        # The Output window's text, copied from it for another program.
        self.d.x("xdotool", "windowactivate", "--sync", str(self.d.frame))
        self.d.key("ctrl+a", "ctrl+c")
        text = wait_for(lambda: (lambda t: t if t and b"printed-first" in t or False else None)(self.clipboard()),
                        "the Output window's text on the clipboard", bound=10).decode("utf-8")
        self.assertIn("printed-first\n", text)
        self.assertLess(text.index("printed-first"), text.index("コマンドを中止しました。"))


class HelpOnTheDisplay(SharedDisplayCase):
    """F1 with a desktop opener that shows nothing (a text browser, outside a desktop): the status bar
    names the page, and the opener runs away from the editor's terminal."""
    WIDTH, HEIGHT = 1600, 1000

    OPENER = """#!/bin/sh
i=$(readlink /proc/$$/fd/0) o=$(readlink /proc/$$/fd/1) e=$(readlink /proc/$$/fd/2)
read -r a b c d x s g < /proc/$$/stat
printf '%%s\\n' "$i" "$o" "$e" "$s" "$1" > "%s.part"
mv "%s.part" "%s"
"""

    def status_strip(self):
        picture = self.d.grab(self.d.frame)
        return picture.pixels[3 * picture.width * (picture.height - 30):]

    def test_f1_names_the_page_and_the_opener_is_detached(self):
        tools = os.path.join(self.d.root, "tools")
        report = os.path.join(self.d.root, "opener.report")
        os.makedirs(tools, exist_ok=True)
        opener = os.path.join(tools, "xdg-open")
        with open(opener, "w") as f:
            f.write(self.OPENER % (report, report, report))
        os.chmod(opener, 0o755)
        self.d.give(tools)
        self.d.start([self.d.write("a.txt", b"text\r\n")],
                     environment={"PATH": tools + ":" + os.environ.get("PATH", "/usr/bin:/bin")})
        self.click_text()
        plain = self.d.settled(self.d.frame)
        plain = plain.pixels[3 * plain.width * (plain.height - 30):]
        self.d.key("F1")
        def reported():
            if not os.path.exists(report):
                return None
            with open(report) as f:
                return f.read().splitlines()
        lines = wait_for(reported, "the opener to run")
        self.assertEqual(lines[:3], ["/dev/null"] * 3, "the opener's input and output")
        with open("/proc/%d/stat" % self.d.app.pid) as f:
            editor_session = f.read().rsplit(")", 1)[1].split()[3]
        self.assertNotEqual(lines[3], editor_session, "a session of its own")
        self.assertTrue(lines[4].endswith("/help/index.html"), lines[4])
        # The opener ended well and shows nothing; the status bar names the page all the same.
        wait_for(lambda: self.status_strip() != plain, "the page's path in the status bar", bound=10)
        self.d.shot("display-help-status")


class GrepDialogOnSmallScreen(SharedDisplayCase):
    """The grep dialog on a 1024x768 screen: all of it shows, nothing scrolls."""
    WIDTH, HEIGHT = 1024, 768

    def test_the_grep_dialog_fits_without_scrolling(self):
        self.d.start([self.d.write("a.txt", b"text\r\n")], native_windows=True)
        self.click_text()
        self.d.open_menu("k")
        self.d.key("g")
        dialog = self.d.wait_new_window([self.d.frame], "the grep dialog")
        self.d.steady_geometry(dialog)
        self.d.shot("display-grep-1024x768", dialog)
        self.assertEqual(self.d.cut_off(dialog), [], "a body larger than the area that scrolls it")


class NamesOfAnyBytes(DisplayCase):
    """File names Shift-JIS cannot hold, typed and given as a person would: each opens and saves the
    one file it names, and no other file is touched."""

    def tree(self, top):
        """Every file below the folder, by its bytes, with its contents. A save's temporary file may
        be renamed between the listing and its reading: the folder is then walked again."""
        while True:
            found = {}
            try:
                for folder, _, files in os.walk(top.encode()):
                    for name in files:
                        path = os.path.join(folder, name)
                        with open(path, "rb") as f:
                            found[os.path.relpath(path, top.encode())] = f.read()
            except FileNotFoundError:
                continue
            return found

    def ex(self, line):
        """One ex command typed into the command line of the vi normal mode, then Enter."""
        self.d.key("Escape")
        self.d.type(":" + line)
        self.d.key("Return")

    def start_in(self, folder, files):
        ViOnTheDisplay.enable_vi(self)
        self.d.start(files, cwd=folder)
        self.click_text()

    def wait_tree(self, top, expected, what):
        try:
            wait_for(lambda: self.tree(top) == expected, what, bound=15)
        except DisplayError:
            pass
        self.assertEqual(self.tree(top), expected, what)

    def test_a_folder_shift_jis_cannot_hold_keeps_the_save_in_the_users_file(self):
        """In W/Müller, a.txt edited, the current folder changed to ../other, and saved: the edit is
        in Müller/a.txt and ../other/a.txt is as it was."""
        top = self.two_folders()
        mine = os.path.join(top, "M\u00fcller")
        self.start_in(mine, ["a.txt"])
        self.ex("%s/orig/EDIT/")
        self.ex("cd ../other")
        self.ex("w")
        self.wait_tree(top, {b"M\xc3\xbcller/a.txt": b"EDIT mine\r\n", b"other/a.txt": b"OTHER\r\n"},
                       "the edit saved into M\u00fcller/a.txt")

    def two_folders(self):
        """W/Müller/a.txt, the user's, and W/other/a.txt of the same name."""
        top = os.path.join(self.d.root, "W")
        for folder in ("M\u00fcller", "other"):
            os.makedirs(os.path.join(top, folder))
        self.d.write("W/M\u00fcller/a.txt", b"orig mine\r\n")
        self.d.write("W/other/a.txt", b"OTHER\r\n")
        return top

    def test_the_recent_file_from_such_a_folder_opens_it_after_a_restart(self):
        top = self.two_folders()
        self.start_in(os.path.join(top, "M\u00fcller"), ["a.txt"])
        self.ex("q")
        self.d.app.wait(timeout=BOUND)
        self.d.start([], cwd=os.path.join(top, "other"))
        self.d.open_menu("f")
        self.d.shot("display-names-recent-files")
        self.d.key("1")
        self.click_text()
        self.ex("%s/orig/EDIT/")
        self.ex("w")
        self.wait_tree(top, {b"M\xc3\xbcller/a.txt": b"EDIT mine\r\n", b"other/a.txt": b"OTHER\r\n"},
                       "the edit saved into M\u00fcller/a.txt")

    def test_a_name_handed_over_from_such_a_folder_opens_the_users_file(self):
        """A copy started with -si in W/Müller hands a.txt to the running copy, started in W/prim: the
        running copy opens Müller/a.txt, never its own folder's a.txt."""
        top = self.two_folders()
        os.makedirs(os.path.join(top, "prim"))
        self.d.write("W/prim/a.txt", b"orig prim\r\n")
        self.start_in(os.path.join(top, "prim"), ["-si"])
        env = dict(self.d.env, ZUKA_HOME=os.path.join(self.d.root, "home"),
                   XDG_RUNTIME_DIR=os.path.join(self.d.root, "run"), ZUKA_NO_STARTUP_DIALOGS="1")
        env.setdefault("ASAN_OPTIONS", "halt_on_error=1:abort_on_error=1:detect_leaks=0")
        second = subprocess.run(as_user() + [PROGRAM, "-si", "a.txt"], env=env, cwd=os.path.join(top, "M\u00fcller"),
                                capture_output=True, timeout=BOUND)
        self.assertEqual(second.returncode, 0, second.stderr[-2000:])
        self.d.settled(self.d.frame)
        self.click_text()
        self.ex("%s/orig/EDIT/")
        self.ex("w")
        self.wait_tree(top, {b"M\xc3\xbcller/a.txt": b"EDIT mine\r\n", b"other/a.txt": b"OTHER\r\n",
                             b"prim/a.txt": b"orig prim\r\n"}, "the edit saved into M\u00fcller/a.txt")

    def test_a_typed_name_with_a_character_shift_jis_lacks_is_that_name(self):
        """":w café.txt" writes café.txt, never "caf?.txt"; ":e café.txt" opens it, never cafe.txt
        through a wildcard, and its save changes café.txt alone."""
        top = os.path.join(self.d.root, "T")
        os.makedirs(top)
        self.d.write("T/a.txt", b"one\r\ntwo\r\n")
        self.d.write("T/cafe.txt", b"cafe\r\n")
        self.start_in(top, ["a.txt"])
        self.ex("w caf\u00e9.txt")
        self.wait_tree(top, {b"a.txt": b"one\r\ntwo\r\n", b"cafe.txt": b"cafe\r\n",
                             b"caf\xc3\xa9.txt": b"one\r\ntwo\r\n"}, "caf\u00e9.txt written")
        self.ex("e caf\u00e9.txt")
        self.d.shot("display-names-typed-cafe")
        self.d.key("Escape")
        self.d.type("gg")
        self.d.type("dd")
        self.ex("w")
        self.wait_tree(top, {b"a.txt": b"one\r\ntwo\r\n", b"cafe.txt": b"cafe\r\n",
                             b"caf\xc3\xa9.txt": b"two\r\n"}, "the edit saved into caf\u00e9.txt")

    def test_a_typed_wave_dash_names_its_own_file_beside_the_fullwidth_tilde(self):
        """":e 〜.txt" (U+301C, what an input method types for "~") opens 〜.txt, never ～.txt (U+FF5E,
        the code Shift-JIS holds for both), and the save changes 〜.txt alone."""
        top = os.path.join(self.d.root, "D")
        os.makedirs(top)
        self.d.write("D/a.txt", b"a\r\n")
        self.d.write("D/\u301c.txt", b"one\r\ntwo\r\n")
        self.d.write("D/\uff5e.txt", b"tilde\r\n")
        self.start_in(top, ["a.txt"])
        self.ex("e \u301c.txt")
        self.d.key("Escape")
        self.d.type("ggdd")
        self.ex("w")
        self.wait_tree(top, {b"a.txt": b"a\r\n", b"\xe3\x80\x9c.txt": b"two\r\n", b"\xef\xbd\x9e.txt": b"tilde\r\n"},
                       "the edit saved into \u301c.txt")

    def test_a_name_pasted_into_the_command_line_is_that_name(self):
        """"café.txt" from another program's clipboard, pasted after ":e ", opens café.txt, never
        cafe.txt through a '?' wildcard."""
        top = os.path.join(self.d.root, "P")
        os.makedirs(top)
        self.d.write("P/a.txt", b"a\r\n")
        self.d.write("P/cafe.txt", b"cafe\r\n")
        self.d.write("P/caf\u00e9.txt", b"one\r\ntwo\r\n")
        self.start_in(top, ["a.txt"])
        owner = subprocess.Popen(["xclip", "-i", "-selection", "clipboard", "-quiet"], env=self.d.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            owner.stdin.write("caf\u00e9.txt".encode())
            owner.stdin.close()
            wait_for(lambda: self.d.x("xclip", "-o", "-selection", "clipboard") == "caf\u00e9.txt",
                     "the clipboard to hold the name")
            self.d.key("Escape")
            self.d.type(":e ")
            self.d.key("ctrl+v")
            self.d.key("Return")
            self.d.key("Escape")
            self.d.type("gg")
            self.d.type("dd")
            self.ex("w")
            self.wait_tree(top, {b"a.txt": b"a\r\n", b"cafe.txt": b"cafe\r\n", b"caf\xc3\xa9.txt": b"two\r\n"},
                           "the edit saved into caf\u00e9.txt")
        finally:
            owner.kill()
            owner.wait(timeout=BOUND)

    def test_the_file_dialog_lists_opens_and_saves_such_names(self):
        """The open dialog, in a folder Shift-JIS cannot name, lists café.txt beside cafe.txt; the name
        typed into its name box opens café.txt, and the save goes there alone."""
        top = os.path.join(self.d.root, "M\u00fcller")
        os.makedirs(top)
        self.d.write("M\u00fcller/a.txt", b"a\r\n")
        self.d.write("M\u00fcller/cafe.txt", b"cafe\r\n")
        self.d.write("M\u00fcller/caf\u00e9.txt", b"one\r\n")
        self.start_in(top, ["a.txt"])
        before = self.d.windows()
        self.d.key("Escape")
        self.d.key("ctrl+o")
        dialog = self.d.wait_new_window(before, "the open dialog")
        self.d.x("xdotool", "windowactivate", "--sync", str(dialog))
        self.d.settled(dialog)
        self.d.shot("display-names-open-dialog", dialog)
        self.d.type("caf\u00e9.txt")
        self.d.key("Return")
        self.d.wait_gone(dialog, "the open dialog to close")
        self.d.key("Escape")
        self.d.type("ggdd")
        self.ex("w")
        self.wait_tree(top, {b"a.txt": b"a\r\n", b"cafe.txt": b"cafe\r\n", b"caf\xc3\xa9.txt": b""},
                       "the edit saved into caf\u00e9.txt")

    def test_the_file_dialog_lists_opens_and_saves_names_that_are_not_utf8(self):
        """The open dialog lists names in EUC-JP bytes, in Shift-JIS bytes and of invalid UTF-8, which
        Qt's own listing leaves out: each, found by typing its start in the list and taken with Enter or
        the Open button, opens its own file, and the edit is saved into it alone."""
        top = os.path.join(self.d.root, "B")
        os.makedirs(top)
        names = [b"e-\xc6\xfc\xcb\xdc.txt", b"s-\x93\xfa\x96\x7b.txt", b"u-bad\xff.txt"]  # 日本 twice
        self.d.write("B/a.txt", b"a\r\n")
        expected = {b"a.txt": b"a\r\n"}
        for name in names:
            with open(os.path.join(top.encode(), name), "wb") as f:
                f.write(b"one\r\ntwo\r\n")
            expected[name] = b"one\r\ntwo\r\n"
        self.start_in(top, ["a.txt"])
        for name in names:
            before = self.d.windows()
            self.d.key("Escape")
            self.d.key("ctrl+o")
            dialog = self.d.wait_new_window(before, "the open dialog")
            self.d.x("xdotool", "windowactivate", "--sync", str(dialog))
            self.d.settled(dialog)
            self.d.key("shift+Tab")  # from the name box to the list
            self.d.type(name[:2].decode())
            self.d.settled(dialog)
            if name == names[0]:
                self.d.shot("display-names-open-dialog-bytes", dialog)
            # Enter in the list, or the dialog's own button through its mnemonic.
            self.d.key("Return" if name != names[1] else "alt+o")
            self.d.wait_gone(dialog, "the open dialog to close")
            self.d.key("Escape")
            self.d.type("ggdd")
            self.ex("w")
            expected[name] = b"two\r\n"
            self.wait_tree(top, expected, "the edit saved into %r" % name)

    def test_grep_lines_show_names_shift_jis_cannot_hold(self):
        """":grep" over files of such names: the Output window shows each name as it is (the picture is
        kept), and the program lives on."""
        top = os.path.join(self.d.root, "G\u00fc")
        os.makedirs(top)
        for name in ("caf\u00e9.txt", "\u7b2c1\u7ae0\u301c\u7b2c3\u7ae0.txt", "\ud55c\uae00.txt"):
            self.d.write(os.path.join("G\u00fc", name), b"keep\r\n")
        self.start_in(top, [])
        self.ex("grep keep . *.txt")
        # The grep's progress dialog comes and goes: the picture is taken once the main window is the
        # program's only one again.
        frame = wait_for(lambda: self.d.frame_window(), "the main window after the grep")
        wait_for(lambda: self.d.windows() == [frame], "the grep to end")
        self.assertTrue(self.d.alive(), "the program ended")
        self.d.settled(frame)
        self.d.shot("display-names-grep-output")

    def test_names_shift_jis_cannot_hold_open_and_save_from_the_command_line(self):
        """Each name, given relative in a folder of EUC-JP bytes, opens and its edit is saved into it
        alone."""
        top = os.path.join(self.d.root, "N")
        folder = os.path.join(top.encode(), b"\xc6\xfc\xcb\xdc")
        os.makedirs(folder)
        names = [b"\xe7\xac\xac1\xe7\xab\xa0\xe3\x80\x9c\xe7\xac\xac3\xe7\xab\xa0.txt",  # 第1章〜第3章.txt
                 b"\xe7\xac\xac1\xe7\xab\xa0\xef\xbd\x9e\xe7\xac\xac3\xe7\xab\xa0.txt",  # the same with ～
                 b"cafe\xcc\x81.txt", b"\xed\x95\x9c\xea\xb8\x80.txt", b"\xf0\x9f\x98\x80.txt"]
        expected = {}
        for name in names:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"orig\r\n")
            expected[os.path.join(b"\xc6\xfc\xcb\xdc", name)] = b"orig\r\n"
        for name in names:
            self.start_in(folder, [name])
            self.ex("%s/orig/EDIT/")
            self.ex("w")
            expected[os.path.join(b"\xc6\xfc\xcb\xdc", name)] = b"EDIT\r\n"
            self.wait_tree(top, expected, "the edit saved into %r" % name)
            if name == names[0]:
                self.d.shot("display-names-window-title")
            self.d.end_program()
# ---- Typing through a real input method -------------------------------------------------------------

def text_of(data):
    """A saved document's text: a file that held ASCII only may be written as UTF-8 or as Shift-JIS."""
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp932")


class InputMethodSession:
    """An ordinary user's desktop session on a display: a dbus session bus, ibus with Mozc as its engine,
    and the programs typed into, all run as `nobody` with a home of their own (Mozc's server refuses to
    run as root). Each session starts Mozc anew, so that it starts closed, as after a login."""

    USER = ("--reuid=nobody", "--regid=nogroup", "--clear-groups")

    def __init__(self, display):
        for tool in ("setpriv", "dbus-daemon", "dbus-send", "ibus-daemon", "ibus"):
            if not shutil.which(tool):
                raise unittest.SkipTest("the input method cannot start: %s is missing" % tool)
        if not os.path.exists("/usr/lib/ibus-mozc/ibus-engine-mozc"):
            raise unittest.SkipTest("the input method cannot start: ibus-mozc is not installed")
        self.procs = []
        self.display = display
        # The user reaches the display's folder and works in a home of its own inside it.
        os.chmod(display.root, 0o755)
        self.home = os.path.join(display.root, "user")
        os.makedirs(self.home, exist_ok=True)
        shutil.chown(self.home, "nobody", "nogroup")
        runtime = os.path.join(self.home, "run")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home, "USER": "nobody",
                    "DISPLAY": display.env["DISPLAY"], "XDG_RUNTIME_DIR": runtime, "LANG": "C.UTF-8"}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.as_user(["mkdir", "-m", "700", "-p", runtime]).wait(timeout=BOUND)
        read_fd, write_fd = os.pipe()
        bus = self.as_user(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write_fd],
                           pass_fds=(write_fd,), start_new_session=True)
        os.close(write_fd)
        self.procs.append(bus)
        with os.fdopen(read_fd, "rb") as pipe:
            address = pipe.readline().decode().strip()
        if not address:
            self.stop()
            raise unittest.SkipTest("the input method cannot start: no dbus session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.procs.append(self.as_user(["ibus-daemon", "--replace", "--xim", "--panel", "disable"],
                                       start_new_session=True))
        try:
            # Setting the engine may report a failure while it does take: what ibus then names counts.
            wait_for(lambda: self.ibus("engine", "mozc-jp") is not None and self.ibus_out("engine") == "mozc-jp",
                     "ibus to take Mozc as its engine", bound=20)
        except DisplayError:
            self.stop()
            raise unittest.SkipTest("the input method cannot start: ibus did not take the Mozc engine")
        self.env.update(QT_IM_MODULE="ibus", XMODIFIERS="@im=ibus", GTK_IM_MODULE="ibus")
        self.address = self.ibus_out("address")
        self.first_context = self.focused_context()

    def focused_context(self):
        """The input context ibus now sends keys to (ibus keeps one of its own before any program)."""
        p = self.as_user(["dbus-send", "--address=" + self.address, "--print-reply", "--dest=org.freedesktop.IBus",
                          "/org/freedesktop/IBus", "org.freedesktop.IBus.CurrentInputContext"],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = p.communicate(timeout=BOUND)[0].decode(errors="replace")
        m = re.search(r'object path "([^"]+)"', out)
        return m.group(1) if m else None

    def wait_program_context(self):
        """Until a program's own input context has the focus in ibus: keys sent before it connected to
        ibus would reach the program past the input method."""
        wait_for(lambda: self.focused_context() not in (None, self.first_context),
                 "the program's input context to take the focus in ibus")

    def as_user(self, argv, **kw):
        return subprocess.Popen(["setpriv"] + list(self.USER) + list(argv), env=self.env, cwd=self.home,
                                stdin=subprocess.DEVNULL, stdout=kw.pop("stdout", subprocess.DEVNULL),
                                stderr=kw.pop("stderr", subprocess.DEVNULL), **kw)

    def ibus(self, *argv):
        return self.as_user(["ibus"] + list(argv)).wait(timeout=BOUND)

    def ibus_out(self, *argv):
        p = self.as_user(["ibus"] + list(argv), stdout=subprocess.PIPE)
        out, _ = p.communicate(timeout=BOUND)
        return out.decode(errors="replace").strip()

    def write(self, name, data):
        path = os.path.join(self.home, name)
        with open(path, "wb") as f:
            f.write(data)
        shutil.chown(path, "nobody", "nogroup")
        return path

    def read(self, name):
        try:
            with open(os.path.join(self.home, name), "rb") as f:
                return f.read()
        except OSError:
            return None

    def stop(self):
        # Each process started here leads a group of its own that holds what it started (the bus its
        # activated services, ibus its engine and Mozc's server): the groups end with them.
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(timeout=BOUND)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait(timeout=BOUND)
        self.procs = []


class TypingThroughAnInputMethod(DisplayCase):
    """Japanese typed as a Japanese user types it: keys from xdotool through ibus and Mozc, the
    conversion chosen with Space and committed with Return, judged by the document's bytes, by what the
    X server shows and by where Mozc puts its candidate window. The set-up is proved first on a plain Qt
    text box; where the input method cannot start, the cases are skipped."""
    WIDTH, HEIGHT = 1024, 768
    IME_KEY = "Zenkaku_Hankaku"  # Mozc's own key that opens and closes it

    def press_input_method_key(self, *before):
        """The keys, then the input method's own key; the keys typed next follow at once, as a quick
        typist types them: where the program had closed the input method, the key opens it before the
        next keys reach it."""
        self.d.key(*before, self.IME_KEY)

    def keys_while_busy(self, *keys):
        """The keys typed on while the program is busy: it reads them all at once when it is back."""
        os.kill(self.user_app.pid, signal.SIGSTOP)
        try:
            self.d.key(*keys)
        finally:
            os.kill(self.user_app.pid, signal.SIGCONT)

    def setUp(self):
        super().setUp()
        # A Japanese keyboard, whose input-method keys are keys of their own: a key the map lacks
        # xdotool maps only for a moment, and a program that reads it later sees no such key.
        self.d.x("setxkbmap", "jp", check=True)
        try:
            self.ime = InputMethodSession(self.d)
        except unittest.SkipTest:
            self.d.stop()
            raise
        self.user_app = None

    def tearDown(self):
        if self.user_app is not None and self.user_app.poll() is None:
            self.user_app.kill()
            self.user_app.wait(timeout=BOUND)
        self.ime.stop()
        log = self.read_log()
        self.d.app = None  # ended above; the display's own program log is not this one
        super().tearDown()
        if log and self.user_app is not None and self.user_app.returncode not in (None, -9):
            sys.stderr.write(log[-4000:])

    def read_log(self):
        try:
            with open(os.path.join(self.d.root, "user.log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def start_as_user(self, argv, title_part=None):
        log = open(os.path.join(self.d.root, "user.log"), "wb")
        env_before = self.ime.env
        self.ime.env = dict(env_before, ZUKA_HOME=os.path.join(self.ime.home, "zuka"), ZUKA_NO_STARTUP_DIALOGS="1")
        if "ASAN_OPTIONS" not in self.ime.env:
            self.ime.env["ASAN_OPTIONS"] = "halt_on_error=1:abort_on_error=1:detect_leaks=0"
        try:
            self.user_app = self.ime.as_user(argv, stdout=log, stderr=subprocess.STDOUT)
        finally:
            self.ime.env = env_before
        log.close()
        self.d.app = self.user_app  # the display finds its windows by its pid
        self.d.frame = wait_for(lambda: self.d.frame_window(), "the program's window")
        self.d.x("xdotool", "windowactivate", "--sync", str(self.d.frame))
        self.ime.wait_program_context()
        # ibus gives the new context its engine only after the focus: the window's first paints done
        # leave it that while.
        self.d.settled(self.d.frame)
        return self.d.frame

    def start_editor(self, text=b"", vi=False):
        if vi:
            self.enable_vi()
        path = self.ime.write("a.txt", text)
        self.start_as_user([PROGRAM, path])
        self.click_text()
        return path

    def enable_vi(self):
        """viOptions with vi available in the user's settings."""
        home = os.path.join(self.ime.home, "zuka")
        path = write_vi_settings(home)
        for owned in (home, path):
            shutil.chown(owned, "nobody", "nogroup")

    BAR_ROWS = 26  # the status bar: the last rows of the frame's picture

    def bar(self):
        """The status bar's rows of the settled frame."""
        p = self.d.settled(self.d.frame)
        return p.width, p.pixels[3 * p.width * (p.height - self.BAR_ROWS):]

    @staticmethod
    def bar_columns_differing(a, b, only=None):
        width, pixels_a = a
        pixels_b = b[1]
        rows = len(pixels_a) // (3 * width)
        return {x for x in (only if only is not None else range(width))
                if any(pixels_a[3 * (r * width + x):3 * (r * width + x) + 3] !=
                       pixels_b[3 * (r * width + x):3 * (r * width + x) + 3] for r in range(rows))}

    def bar_change(self, before, what):
        """Until the status bar shows what a key changed there (a mode, a pending key, a prompt): the
        columns it changed."""
        return wait_for(lambda: self.bar_columns_differing(before, self.bar()), what)

    # The key that closes the input method changes the status bar in the same step: once the change
    # shows, the keys typed after it are the window's, not the input method's, which takes each key
    # at once but answers later.
    def bar_leaves(self, during, columns, what):
        """Until those columns of the status bar no longer show what they showed `during` a state."""
        wait_for(lambda: self.bar_columns_differing(during, self.bar(), columns), what)

    def bar_blank(self, columns, what):
        """Until those columns of the status bar show nothing: each row of them one colour."""
        def blank():
            width, pixels = self.bar()
            rows = len(pixels) // (3 * width)
            return all(len({pixels[3 * (r * width + x):3 * (r * width + x) + 3] for x in columns}) == 1
                       for r in range(rows))
        wait_for(blank, what)

    def saved(self, old):
        """Ctrl+S, then the document's bytes once the file changed from `old`."""
        self.d.key("ctrl+s")
        return wait_for(lambda: (lambda b: b if b is not None and b != old else None)(self.ime.read("a.txt")),
                        "the file to be saved")

    def candidate_windows(self):
        """Mozc's candidate windows on the screen: (x, y, w, h) of each mapped one."""
        out = self.d.x("xdotool", "search", "--onlyvisible", "--name", "mozc_renderer")
        found = []
        for wid in out.split():
            info = self.d.x("xwininfo", "-id", wid)
            if "Map State: IsViewable" not in info:
                continue
            g = [int(re.search(name + r":\s+(-?\d+)", info).group(1))
                 for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
            if g[2] > 10 and g[3] > 10:
                found.append(tuple(g))
        return found

    def expect_as_full_repaint(self, name):
        partial = self.d.settled(self.d.frame)
        self.d.open_menu("v")
        self.d.key("d")
        wait_for(lambda: not self.d.popups(), "the menu to close")
        full = self.d.settled(self.d.frame)
        if SHOT_DIR:
            os.makedirs(SHOT_DIR, exist_ok=True)
            partial.save_png(os.path.join(SHOT_DIR, name + "-partial.png"))
            full.save_png(os.path.join(SHOT_DIR, name + "-full.png"))
        self.assertEqual(partial.differences(full), [], name + ": the screen differs from a full repaint")

    def test_mozc_types_japanese_into_a_plain_qt_text_box(self):
        """The set-up itself: the input method's key, nihongo, Space, Return give 日本語 in Qt's own box."""
        box = os.environ.get("ZUKA_PLAIN_TEXT_BOX")
        if not box or not os.path.exists(box):
            self.skipTest("no plain Qt text box built beside the program (ZUKA_PLAIN_TEXT_BOX)")
        self.start_as_user([box, os.path.join(self.ime.home, "box.txt")])
        self.d.key(self.IME_KEY)
        self.d.type("nihongo")
        self.d.key("space", "Return")
        text = wait_for(lambda: (lambda b: b if b and "日本語" in b.decode("utf-8", "replace") else None)(
            self.ime.read("box.txt")), "日本語 in the box", bound=10)
        self.assertEqual(text.decode("utf-8"), "日本語")

    def test_a_commit_leaves_no_composition_painted(self):
        """At the start of a line and at the end of the text, the screen after Return is what a full
        repaint shows, and the document holds what was committed."""
        self.start_editor(b"abc def\r\n")
        self.press_input_method_key("ctrl+Home")
        self.d.type("nihongo")
        self.d.key("space", "Return")
        self.expect_as_full_repaint("display-ime-commit-at-line-start")
        self.d.key("ctrl+End")
        self.d.type("kanji")
        self.d.key("space", "Return")
        self.expect_as_full_repaint("display-ime-commit-at-text-end")
        self.assertIn(text_of(self.saved(b"abc def\r\n")), ("日本語abc def\r\n感じ", "日本語abc def\r\n漢字"))

    def test_a_cancelled_composition_is_not_typed_when_the_focus_moves(self):
        """A composition cancelled with Escape leaves nothing: neither the find dialog's focus nor the
        return to the text types it."""
        self.start_editor(b"abc\r\n")
        self.press_input_method_key()
        self.d.type("kanji")
        self.d.key("space", "Escape", "Escape", "Escape")
        before = self.d.windows()
        self.d.key("ctrl+f")
        dialog = self.d.wait_new_window(before, "the find dialog")
        self.d.key("Escape")
        self.d.wait_gone(dialog, "the find dialog to close")
        self.d.type("nihongo")
        self.d.key("space", "Return")
        self.d.shot("display-ime-cancelled-then-focus-moved", self.d.frame)
        self.assertEqual(text_of(self.saved(b"abc\r\n")), "abc\r\n日本語")

    def test_japanese_after_an_ex_command_line(self):
        """An ex line closes the input method; its own key opens it again and Japanese is typed."""
        self.start_editor(b"abc\r\n")
        self.press_input_method_key("ctrl+Home")
        self.d.type("nihongo")
        self.d.key("space", "Return")
        idle = self.bar()
        self.d.key("ctrl+colon")
        prompt = self.bar_change(idle, "the command line")
        self.d.key("Escape")
        self.bar_blank(prompt, "the command line to close")
        self.keys_while_busy(self.IME_KEY, *"nihongo")
        self.d.key("space", "Return")
        self.d.shot("display-ime-after-ex-line", self.d.frame)
        self.assertEqual(text_of(self.saved(b"abc\r\n")), "日本語日本語abc\r\n")

    def test_the_replace_dialogs_boxes_take_japanese(self):
        """The dialog's own boxes take what the input method commits, turned on in the document before."""
        self.start_editor(sjis("abc かな def かな\r\n"))
        self.press_input_method_key()
        before = self.d.windows()
        self.d.open_menu("k")
        self.d.key("r")
        dialog = self.d.wait_new_window(before, "the replace dialog")
        self.d.settled(dialog)
        self.d.type("kana")
        self.d.key("Return", "alt+t")
        self.d.type("nihongo")
        self.d.key("space", "Return")
        self.d.shot("display-ime-replace-dialog", dialog)
        self.d.key("alt+a")
        self.close_dialogs("the replace dialog")  # what the replacing says, if anything, then the dialog
        self.assertEqual(text_of(self.saved(sjis("abc かな def かな\r\n"))), "abc 日本語 def 日本語\r\n")

    def test_a_script_reading_the_output_window_gets_the_committed_text(self):
        """While a script waits for a line typed into the Output window, what the input method commits
        there goes into that line once, after the letters typed before it."""
        ready = os.path.join(self.ime.home, "ready")
        script = self.ime.write("line.zks", ("winExec('touch %s'); var s = console.input();"
                                             " thisView.insertText('[' + s + ']'); thisView.viCommand(':w\\r');\r\n"
                                             % ready).encode())
        self.start_editor(b"text\r\n")
        self.d.key("ctrl+colon")
        self.d.type("run " + script)
        self.d.key("Return")
        wait_for(lambda: os.path.exists(ready), "the script to run")
        self.d.key("ctrl+Tab")  # to the Output window the script opened
        self.d.type("ab")
        self.press_input_method_key()
        self.d.type("nihongo")
        self.d.key("space", "Return", "Return")
        data = wait_for(lambda: (lambda b: b if b not in (None, b"text\r\n") else None)(self.ime.read("a.txt")),
                        "the script to write what it read")
        self.d.shot("display-ime-script-console", self.d.frame)
        self.assertEqual(text_of(data), "[ab日本語]text\r\n")

    def test_vi_the_input_methods_key_in_command_mode_enters_insert_mode(self):
        """vi with its default settings: Escape closes the input method, so "x" is a command; its own
        key in command mode then inserts as "i" would, and Japanese is typed there."""
        self.start_editor(b"", vi=True)
        self.d.key("Escape")
        command_mode = self.bar()
        self.d.type("i")
        mode = self.bar_change(command_mode, "insert mode")
        insert_mode = self.bar()
        self.press_input_method_key()
        self.d.type("nihongo")
        self.d.key("space", "Return", "Escape")
        self.bar_leaves(insert_mode, mode, "command mode")
        # Typed on while the program is busy: "x" is still a command, the key after it inserts.
        self.keys_while_busy("x", self.IME_KEY, *"nihongo")
        self.d.key("space", "Return", "Escape")
        self.bar_leaves(insert_mode, mode, "command mode")
        self.d.shot("display-ime-vi", self.d.frame)
        self.d.type(":w")
        self.d.key("Return")
        data = wait_for(lambda: self.ime.read("a.txt"), "the file to be written")
        self.assertEqual(text_of(data), "日日本語本")

    def test_vi_r_and_f_take_their_character_from_the_input_method(self):
        """A pending "f" or "r" takes the first character of the committed text: the input method opened
        for it leaves vi in command mode, and the command done closes it again, so "x" is a command."""
        self.start_editor(sjis("abc日def"), vi=True)
        self.d.key("Escape")
        self.d.type("0")
        for command in ("f", "r"):
            idle = self.bar()
            self.d.type(command)
            pending = self.bar_change(idle, "the pending " + command)
            waiting = self.bar()
            self.press_input_method_key()
            self.d.type("nihon")
            self.d.key("space", "Return")
            self.bar_leaves(waiting, pending, command + " done")
            if command == "f":
                self.d.type("x0")  # 日 found and deleted; back to the start for r
        self.d.shot("display-ime-vi-r-f", self.d.frame)
        self.assertEqual(text_of(self.saved(sjis("abc日def"))), "日bcdef")

    def test_incremental_search_takes_the_committed_text(self):
        """Japanese typed into an incremental search is searched for, its composition shown at the cursor."""
        self.start_editor(sjis("abc\r\nxyz\r\nabc日本語def\r\n"))
        self.press_input_method_key("ctrl+Home", "ctrl+i")
        patches = self.composition_patches("display-ime-incremental-search")
        self.d.key("Escape")  # the composition cancelled; the search goes on
        self.d.type("nihongo")
        self.d.key("space", "Return", "Escape")
        # The match found is selected: what is typed next, committed as typed, replaces it.
        self.d.type("nihongo")
        self.d.key("Return")
        self.assertTrue(patches, "no composition shown during the search")
        self.assertEqual(text_of(self.saved(sjis("abc\r\nxyz\r\nabc日本語def\r\n"))),
                         "abc\r\nxyz\r\nabcにほんごdef\r\n")

    def composition_patches(self, name):
        """Types a composition and gives the patches of the frame's picture that it changed, leaving out
        Mozc's own windows (its suggestions and candidates) that open over the frame and the caret."""
        before = self.d.settled(self.d.frame)
        fx, fy, fw, fh = self.d.frame_client_of(self.d.frame)

        def changed():
            now = self.d.settled(self.d.frame)
            now.pixels = bytearray(now.pixels)
            for x, y, w, h in self.candidate_windows():
                x0, x1 = max(0, x - fx), min(now.width, x - fx + w)
                for row in range(max(0, y - fy), min(now.height, y - fy + h)):
                    at = 3 * (row * now.width + x0)
                    if x1 > x0:
                        now.pixels[at:at + 3 * (x1 - x0)] = before.pixels[at:at + 3 * (x1 - x0)]
            # Wider than a caret of any style, which an overwrite caret's blink may change.
            patches = [p for p in now.differences(before) if p[2] - p[0] > 24]
            return (now, patches) if patches else None
        self.d.type("kanji")
        try:
            shown, patches = wait_for(changed, "the composition to show", bound=5)
        except DisplayError:
            shown, patches = self.d.grab(self.d.frame), []
        if SHOT_DIR:
            os.makedirs(SHOT_DIR, exist_ok=True)
            shown.save_png(os.path.join(SHOT_DIR, name + ".png"))
        return patches

    def test_the_composition_shows_in_overwrite_mode_and_with_a_selection(self):
        """Where the text makes no room for it, the composition still shows over the text at the caret."""
        self.start_editor(b"abc def ghi\r\n")
        self.press_input_method_key("ctrl+Home")
        self.d.key("Insert")
        patches = self.composition_patches("display-ime-overwrite")
        self.d.key("Escape", "Escape", "Escape", "Insert")
        self.assertTrue(patches, "no composition shown in overwrite mode")
        self.d.key("shift+Right", "shift+Right")
        patches = self.composition_patches("display-ime-selection")
        self.d.key("Escape", "Escape", "Escape")
        self.assertTrue(patches, "no composition shown with a selection")

    def test_the_command_line_shows_its_composition_and_candidates_there(self):
        """On the status-bar command line the composition shows on the line, and Mozc's candidate
        window opens at the line's caret, not at the document's."""
        self.start_editor(b"abc\r\n")
        self.d.key("ctrl+colon")
        self.press_input_method_key()
        fx, fy, fw, fh = self.d.frame_client()
        patches = self.composition_patches("display-ime-command-line")
        self.d.key("space", "space")
        try:
            candidates = wait_for(self.candidate_windows, "Mozc's candidate window", bound=5)
        except DisplayError:
            candidates = []
        self.d.shot("display-ime-command-line-candidates")
        self.d.key("Escape", "Escape", "Escape", "Escape")
        faults = []
        bar_top = fh - 40  # the status bar: the frame's last rows
        if not [p for p in patches if p[1] >= bar_top]:
            faults.append("no composition on the command line (patches %s)" % patches)
        # Below the line, or above it where the screen has no room below.
        line = fy + fh - 25
        if not candidates:
            faults.append("no candidate window")
        elif not (abs(candidates[0][1] - (fy + fh)) < 40 or abs(candidates[0][1] + candidates[0][3] - line) < 40):
            faults.append("candidate window at %s, the command line at y %d" % (candidates[0], line))
        self.assertEqual(faults, [])


def main():
    global PROGRAM, LIBS, USER, SHOT_DIR
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    SHOT_DIR = os.environ.get("ZUKA_SHOT_DIR")
    for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xwd", "setxkbmap", "setpriv", "ldd"):
        if not shutil.which(tool):
            print("display_test: %s is missing (scripts/install-deps.sh installs it)" % tool)
            return 1
    USER = ordinary_user()
    installed = tempfile.mkdtemp(prefix="zuka-installed-")
    try:
        PROGRAM, LIBS = install_program(os.path.abspath(sys.argv[1]), installed)
        program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2, exit=False)
    finally:
        for top, dirs, files in os.walk(installed):
            os.chmod(top, 0o755)
        shutil.rmtree(installed, ignore_errors=True)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
