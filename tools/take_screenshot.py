#!/usr/bin/python3
"""Takes docs/screenshot.png: the real program under Xvfb with a photo converted and two tool windows open.

Run by hand from the top of the source tree after a build (./scripts/run builds one):

    sudo apt-get install xvfb python3-xlib plasma-workspace-wallpapers   # once; --install does it
    tools/take_screenshot.py [--install] [--exe build/quibgui/quibsolvanta]
                                     [--photo FILE] [--windows "Conversion Controls,Render Styles"]
                                     [--out docs/screenshot.png]

The program is driven as a user would through XTest: Image > Load Image, the path typed into the GTK
dialog, then Alt+M and the chosen windows from the window picker. Widgets are found by their fill
colours, so the script follows the layout as long as the theme stays. It starts its own Xvfb and uses
a fresh settings folder, so nothing of the user's desktop or presets is touched.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

PHOTO = "/usr/share/wallpapers/ColorfulCups/contents/images/2560x1600.jpg"
PACKAGES = ["xvfb", "xauth", "python3-xlib", "plasma-workspace-wallpapers", "libgl1-mesa-dri"]

# Theme colours the widgets are found by.
BUTTON = (38, 49, 84)       # an inactive button
POPUP = (24, 32, 58)        # popup and window fill
PANEL = (13, 18, 35)        # panels


def install_packages():
    missing = [p for p in PACKAGES
               if subprocess.run(["dpkg-query", "-W", "-f=${Status}", p], capture_output=True,
                                 text=True).stdout.find("install ok installed") < 0]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing,
                   check=True, env=env)


def wait_until(condition, seconds, step=0.2):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(step)
    return None


class Screen:
    """The X server with XTest: finding windows, reading pixels, pointer and keys."""

    def __init__(self, display_name):
        from Xlib import X, XK, display
        from Xlib.ext import xtest
        self.X, self.XK, self.xtest = X, XK, xtest
        self.d = wait_until(lambda: self._connect(display, display_name), 20)
        if self.d is None:
            sys.exit("cannot connect to " + display_name)
        self.root = self.d.screen().root

    @staticmethod
    def _connect(display, name):
        try:
            return display.Display(name)
        except Exception:
            return None

    def find_window(self, title, under=None):
        under = under or self.root
        try:
            name = under.get_wm_name()
            attributes = under.get_attributes()
        except Exception:
            return None
        if name == title and attributes.map_state == self.X.IsViewable:
            return under
        for child in under.query_tree().children:
            found = self.find_window(title, child)
            if found:
                return found
        return None

    def origin(self, window):
        at = window.translate_coords(self.root, 0, 0)
        return -at.x, -at.y

    def grab(self, x, y, w, h):
        image = self.root.get_image(x, y, w, h, self.X.ZPixmap, 0xFFFFFFFF)
        return Pixels(image.data, w, h)

    def click(self, window, x, y):
        # Without a window manager nothing focuses a clicked window; the toolkit ignores the pointer
        # of an unfocused one.
        window.set_input_focus(self.X.RevertToParent, self.X.CurrentTime)
        ox, oy = self.origin(window)
        self.xtest.fake_input(self.d, self.X.MotionNotify, x=ox + x, y=oy + y)
        self.d.sync()
        time.sleep(0.3)
        self.xtest.fake_input(self.d, self.X.ButtonPress, 1)
        self.d.sync()
        time.sleep(0.3)
        self.xtest.fake_input(self.d, self.X.ButtonRelease, 1)
        self.d.sync()
        time.sleep(0.3)

    def _keycode(self, name):
        return self.d.keysym_to_keycode(self.XK.string_to_keysym(name))

    def key(self, name, *modifiers):
        held = [self._keycode(m) for m in modifiers]
        for code in held:
            self.xtest.fake_input(self.d, self.X.KeyPress, code)
        code = self._keycode(name)
        self.xtest.fake_input(self.d, self.X.KeyPress, code)
        self.d.sync()
        time.sleep(0.1)
        self.xtest.fake_input(self.d, self.X.KeyRelease, code)
        for code in reversed(held):
            self.xtest.fake_input(self.d, self.X.KeyRelease, code)
        self.d.sync()
        time.sleep(0.1)

    def type_text(self, text):
        names = {"/": "slash", ".": "period", "-": "minus", "_": "underscore", " ": "space", "+": "plus",
                 ":": "colon", ",": "comma", "~": "asciitilde"}
        for ch in text:
            name = names.get(ch, ch)
            keysym = self.XK.string_to_keysym(name)
            code = self.d.keysym_to_keycode(keysym)
            shifted = self.d.keycode_to_keysym(code, 0) != keysym
            self.key(name, *(["Shift_L"] if shifted else []))


class Pixels:
    def __init__(self, data, w, h):
        self.data, self.w, self.h = data, w, h

    def at(self, x, y):
        i = (y * self.w + x) * 4
        b, g, r = self.data[i], self.data[i + 1], self.data[i + 2]
        return (r, g, b)

    def runs(self, color, x0, y0, x1, y1, min_length, vertical=False):
        """(start, end) of the runs of `color` along a row (or a column) at least `min_length` long."""
        found, start = [], None
        positions = range(y0, y1) if vertical else range(x0, x1)
        for p in list(positions) + [None]:
            hit = p is not None and self.at(x0 if vertical else p, p if vertical else y0) == color
            if hit and start is None:
                start = p
            elif not hit and start is not None:
                if p - start >= min_length:
                    found.append((start, p))
                start = None
        return found

    def differs(self, other, x0, y0, x1, y1):
        return any(self.at(x, y) != other.at(x, y) for y in range(y0, y1, 2) for x in range(x0, x1, 2))

    def save_png(self, path):
        rows = b"".join(b"\0" + bytes(c for x in range(self.w) for c in self.at(x, y)) for y in range(self.h))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 2, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


class App:
    def __init__(self, screen, window):
        self.s, self.window = screen, window
        geometry = window.get_geometry()
        self.w, self.h = geometry.width, geometry.height

    def shot(self):
        x, y = self.s.origin(self.window)
        return self.s.grab(x, y, self.w, self.h)

    def settled(self, seconds=60):
        """A screenshot once three in a row, 400 ms apart, agree."""
        last, agreeing = None, 0
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            shot = self.shot()
            agreeing = agreeing + 1 if last and shot.data == last.data else 0
            if agreeing == 2:
                return shot
            last = shot
            time.sleep(0.4)
        return last

    def click(self, x, y):
        self.s.click(self.window, x, y)

    def top_bar_buttons(self):
        """Image, Save, Profile, View, Windows: the button fills along the middle of the top bar."""
        shot = self.shot()
        for y in range(8, 30):
            runs = shot.runs(BUTTON, 0, y, self.w, y + 1, 20)
            if len(runs) >= 5:
                return [(start, end, y) for start, end in runs[:5]]
        sys.exit("no menu buttons found in the top bar")

    def buttons_below(self, x, y0, y1, count, seconds=8, quiet=False):
        """The first `count` buttons down a column of a popup, the column just inside their left edges
        (clear of their labels)."""
        def found():
            runs = self.shot().runs(BUTTON, x, y0, x + 1, y1, 8, vertical=True)
            return [(x + 12, (start + end) // 2) for start, end in runs] if len(runs) >= count else None
        runs = wait_until(found, seconds)
        if not runs and quiet:
            return None
        if not runs:
            self.shot().save_png("screenshot_failed.png")
            print(f"no popup buttons down x = {x} from y = {y0} (see screenshot_failed.png)", file=sys.stderr)
            return None
        return runs[:count]


def load_photo(screen, app, photo):
    left, right, y = app.top_bar_buttons()[0]
    before = app.settled()
    # On a loaded machine a click can fall between two frames and be missed: try again.
    for _ in range(4):
        app.click((left + right) // 2, y)
        # The menu opens under the button; its first button starts a window padding (8) further in.
        load = app.buttons_below(left + 8 + 3, y + 12, min(y + 200, app.h), 1)
        dialog = None
        if load:
            app.click(*load[0])
            dialog = wait_until(lambda: screen.find_window("Load Image"), 20)
        if dialog:
            break
        screen.key("Escape")
    else:
        sys.exit("the Load Image dialog did not appear")
    time.sleep(1.0)  # GTK maps the window before its widgets take keys
    dialog.set_input_focus(screen.X.RevertToParent, screen.X.CurrentTime)
    screen.key("l", "Control_L")
    screen.type_text(photo)
    for _ in range(3):
        if not screen.find_window("Load Image"):
            break
        time.sleep(0.7)
        screen.key("Return")
    # The preview pane fills once the conversion is done.
    right = app.w // 2 + 40
    if not wait_until(lambda: app.shot().differs(before, right, 120, app.w - 40, app.h - 120), 120, 1.0):
        sys.exit("the photo did not convert")


def open_tool_windows(screen, app, titles):
    order = ["Conversion Controls", "Render Styles", "Pre-Render Colors", "Pre-Render Effects", "Postrender"]
    anchor_x = max(app.w // 2 - 110, 16)
    for title in titles:
        index = order.index(title)
        for _ in range(4):
            before = app.settled()
            app.window.set_input_focus(screen.X.RevertToParent, screen.X.CurrentTime)
            screen.key("m", "Alt_L")
            buttons = app.buttons_below(anchor_x + 8 + 3, 46, min(46 + 400, app.h), len(order))
            if not buttons:
                continue
            app.click(*buttons[index])
            # The picker closes and the window opens.
            if wait_until(lambda: not app.buttons_below(anchor_x + 8 + 3, 46, min(46 + 400, app.h), len(order),
                                                        0.5, quiet=True), 10):
                break
            screen.key("Escape")
        else:
            sys.exit("could not open " + title)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--install", action="store_true", help="apt-get install what the script needs")
    parser.add_argument("--exe", default="build/quibgui/quibsolvanta")
    parser.add_argument("--photo", default=PHOTO)
    parser.add_argument("--windows", default="Conversion Controls,Render Styles")
    parser.add_argument("--out", default="docs/screenshot.png")
    parser.add_argument("--display", default=":93")
    args = parser.parse_args()
    if args.install:
        install_packages()
    for need, what in ((args.exe, "the program (build it first)"), (args.photo, "the photo (--install)")):
        if not os.path.exists(need):
            sys.exit(f"missing {what}: {need}")
    if not shutil.which("Xvfb"):
        sys.exit("missing Xvfb (--install)")

    settings = tempfile.mkdtemp(prefix="quib-screenshot-")
    server = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program = None
    try:
        screen = Screen(args.display)
        env = dict(os.environ, DISPLAY=args.display, QUIB_SETTINGS_DIR=settings, LIBGL_ALWAYS_SOFTWARE="1")
        env.pop("WAYLAND_DISPLAY", None)
        program = subprocess.Popen([os.path.abspath(args.exe)], env=env)
        window = wait_until(lambda: screen.find_window("quibSolvanta"), 60, 0.5)
        if not window:
            sys.exit("the program's window did not appear")
        app = App(screen, window)
        app.settled()
        load_photo(screen, app, os.path.abspath(args.photo))
        open_tool_windows(screen, app, [t.strip() for t in args.windows.split(",") if t.strip()])
        # Park the pointer off the window so no widget shows its hovered state.
        screen.xtest.fake_input(screen.d, screen.X.MotionNotify, x=1919, y=1079)
        screen.d.sync()
        app.settled().save_png(args.out)
        print("wrote", args.out)
    finally:
        if program:
            program.terminate()
            program.wait(10)
        server.terminate()
        server.wait(10)
        shutil.rmtree(settings, ignore_errors=True)


if __name__ == "__main__":
    main()
