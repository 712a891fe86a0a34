#!/usr/bin/python3
"""Takes docs/screenshot.png: the real program under Xvfb with a photo converted and two tool windows open.

Run by hand from the top of the source tree after a build (./scripts/run builds one):

    sudo apt-get install xvfb python3-xlib plasma-workspace-wallpapers   # once; --install does it
    tools/take_screenshot.py [--install] [--exe build/quibgui/quibsolvanta]
                                     [--photo FILE] [--windows "Conversion Controls,Render Styles"]
                                     [--out docs/screenshot.png]

The program is started with the photo (`quibsolvanta FILE` loads it), and once the preview shows the
conversion the script drives it as a user would through XTest: Alt+M and the chosen windows from the
window picker. The tool windows are native top-level windows placed over the main window; without a
window manager under Xvfb they have no title bars, and the picture is the screen around the main
window with the tool windows over it. Widgets are found by their fill colours, so the script follows
the layout as long as the theme stays. It starts its own Xvfb and uses a fresh settings folder, so
nothing of the user's desktop or presets is touched.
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

PHOTO = "/usr/share/wallpapers/FallenLeaf/contents/images/2560x1600.jpg"
PACKAGES = ["xvfb", "xauth", "python3-xlib", "plasma-workspace-wallpapers", "libgl1-mesa-dri"]

# Theme colours the widgets are found by.
BUTTON = (38, 49, 84)       # an inactive button
OPEN_BUTTON = (58, 63, 101)  # a window picker button whose window is open
POPUP = (24, 32, 58)        # popup and window fill
PANEL = (13, 18, 35)        # panels
BORDER = (72, 91, 138)      # popup borders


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
        """(start, end) of the runs of `color` (or of any of a set of colours) along a row (or a column)
        at least `min_length` long."""
        colors = color if isinstance(color, set) else {color}
        found, start = [], None
        positions = range(y0, y1) if vertical else range(x0, x1)
        for p in list(positions) + [None]:
            hit = p is not None and self.at(x0 if vertical else p, p if vertical else y0) in colors
            if hit and start is None:
                start = p
            elif not hit and start is not None:
                if p - start >= min_length:
                    found.append((start, p))
                start = None
        return found

    def differs(self, other, x0, y0, x1, y1):
        return any(self.at(x, y) != other.at(x, y) for y in range(y0, y1, 2) for x in range(x0, x1, 2))

    def frame(self, x0, y0, x1, y1, color):
        """Draws a one-pixel rectangle just outside (x0, y0)-(x1, y1), where it falls in the picture."""
        data = bytearray(self.data)
        b, g, r = color[2], color[1], color[0]
        points = [(x, y) for x in range(x0 - 1, x1 + 1) for y in (y0 - 1, y1)]
        points += [(x, y) for y in range(y0 - 1, y1 + 1) for x in (x0 - 1, x1)]
        for x, y in points:
            if 0 <= x < self.w and 0 <= y < self.h:
                i = (y * self.w + x) * 4
                data[i:i + 3] = bytes((b, g, r))
        self.data = bytes(data)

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

    def buttons_below(self, x, y0, y1, count, seconds=8, quiet=False):
        """The first `count` buttons down a column of a popup, the column just inside their left edges
        (clear of their labels)."""
        def found():
            runs = self.shot().runs({BUTTON, OPEN_BUTTON}, x, y0, x + 1, y1, 8, vertical=True)
            return [(x + 12, (start + end) // 2) for start, end in runs] if len(runs) >= count else None
        runs = wait_until(found, seconds)
        if not runs and quiet:
            return None
        if not runs:
            self.shot().save_png("screenshot_failed.png")
            print(f"no popup buttons down x = {x} from y = {y0} (see screenshot_failed.png)", file=sys.stderr)
            return None
        return runs[:count]


def wait_for_conversion(app, seconds=180):
    """Polls until the preview pane (the right half) shows the converted photo and has stopped changing."""
    x0, x1, y0, y1 = app.w // 2 + 40, app.w - 40, 120, app.h - 120

    def colourful():
        shot = app.shot()
        colours = {shot.at(x, y) for y in range(y0, y1, 7) for x in range(x0, x1, 7)}
        return len(colours) >= 8
    if not wait_until(colourful, seconds, 1.0):
        app.shot().save_png("screenshot_failed.png")
        sys.exit("the photo did not convert (see screenshot_failed.png)")
    app.settled()


def open_tool_windows(screen, app, titles):
    """Opens each window from the window picker (Alt+M); each is a native top-level window of its own."""
    order = ["Conversion Controls", "Render Styles", "Pre-Render Colors", "Pre-Render Effects", "Postrender"]
    anchor_x = max(app.w // 2 - 110, 16)
    opened = []
    for title in titles:
        index = order.index(title)
        for _ in range(4):
            app.settled()
            app.window.set_input_focus(screen.X.RevertToParent, screen.X.CurrentTime)
            screen.key("m", "Alt_L")
            buttons = app.buttons_below(anchor_x + 8 + 3, 46, min(46 + 400, app.h), len(order))
            if not buttons:
                screen.key("Escape")
                continue
            app.click(*buttons[index])
            window = wait_until(lambda: screen.find_window(title), 10, 0.3)
            if window:
                place(screen, app, window, opened)
                opened.append(window)
                break
            screen.key("Escape")
        else:
            sys.exit("could not open " + title)
    return opened


def place(screen, app, window, before):
    """Moves a new tool window to the lower part of the main window, right of those placed before it.

    The program opens it over the middle, where it would hide the window picker for the next one and
    the preview; without a window manager the script can place it itself."""
    ox, oy = screen.origin(app.window)
    geometry = window.get_geometry()
    if before:
        last = before[-1]
        lx, _ = screen.origin(last)
        x = lx + last.get_geometry().width + 24
    else:
        x = ox + app.w * 3 // 10
    y = oy + max(app.h * 2 // 9, app.h - geometry.height - 70)
    window.configure(x=x, y=y)
    screen.d.sync()
    if not wait_until(lambda: screen.origin(window) == (x, y), 10):
        sys.exit("could not move a tool window")


def bounds(screen, windows):
    """The rectangle of the screen covering all the given windows."""
    boxes = []
    for window in windows:
        x, y = screen.origin(window)
        geometry = window.get_geometry()
        boxes.append((x, y, x + geometry.width, y + geometry.height))
    width, height = screen.root.get_geometry().width, screen.root.get_geometry().height
    x0, y0 = max(0, min(b[0] for b in boxes)), max(0, min(b[1] for b in boxes))
    x1, y1 = min(width, max(b[2] for b in boxes)), min(height, max(b[3] for b in boxes))
    return x0, y0, x1 - x0, y1 - y0


def settled_grab(screen, rect, seconds=60):
    """The screen rectangle once three grabs in a row, 400 ms apart, agree."""
    last, agreeing = None, 0
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        shot = screen.grab(*rect)
        agreeing = agreeing + 1 if last and shot.data == last.data else 0
        if agreeing == 2:
            return shot
        last = shot
        time.sleep(0.4)
    return last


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
        program = subprocess.Popen([os.path.abspath(args.exe), os.path.abspath(args.photo)], env=env)
        window = wait_until(lambda: screen.find_window("quibSolvanta"), 60, 0.5)
        if not window:
            sys.exit("the program's window did not appear")
        app = App(screen, window)
        wait_for_conversion(app)
        tools = open_tool_windows(screen, app, [t.strip() for t in args.windows.split(",") if t.strip()])
        # Park the pointer off the windows so no widget shows its hovered state.
        screen.xtest.fake_input(screen.d, screen.X.MotionNotify, x=1919, y=1079)
        screen.d.sync()
        # Without a window manager the tool windows have no frames; the screen itself shows them
        # over the main window, so the picture is the part of the screen all of them cover.
        rect = bounds(screen, [window] + tools)
        shot = settled_grab(screen, rect)
        # A thin frame in the theme's border colour marks each tool window's edge, as a window
        # manager's would.
        for tool in tools:
            x, y = screen.origin(tool)
            geometry = tool.get_geometry()
            x, y = x - rect[0], y - rect[1]
            shot.frame(x, y, x + geometry.width, y + geometry.height, BORDER)
        shot.save_png(args.out)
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
