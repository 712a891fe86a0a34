#pragma once
// Helpers of the tests that start the real quibsolvanta binary on a private Xvfb server: child
// processes, the server, screenshots and XTest keys.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace quib::xvfb {

using Clock = std::chrono::steady_clock;

#ifndef QUIB_TEST_TIME_SCALE
#define QUIB_TEST_TIME_SCALE 1
#endif

// How much longer than usual every wait may take: the sanitizer build sets a factor, and
// QUIB_TEST_TIME_SCALE in the environment overrides it (a slow or crowded machine).
inline double time_scale() {
  if (const char* env = std::getenv("QUIB_TEST_TIME_SCALE"); env != nullptr && *env != '\0') {
    const double factor = std::atof(env);
    if (factor >= 1.0) return factor;
  }
  return QUIB_TEST_TIME_SCALE;
}

template <class Rep, class Period>
Clock::duration scaled(std::chrono::duration<Rep, Period> limit) {
  return std::chrono::duration_cast<Clock::duration>(limit * time_scale());
}

// A child process that is ended (by its own pid) when the test lets go of it.
class Child {
 public:
  static std::optional<Child> spawn(const std::vector<std::string>& argv,
                                    const std::vector<std::string>& extra_env) {
    std::vector<std::string> env_strings = extra_env;
    // Our own settings win over the inherited ones of the same name.
    const auto overridden = [&](std::string_view entry) {
      return std::any_of(extra_env.begin(), extra_env.end(), [&](const std::string& own) {
        const std::size_t eq = own.find('=');
        return eq != std::string::npos && entry.substr(0, eq + 1) == std::string_view(own).substr(0, eq + 1);
      });
    };
    for (char** e = environ; *e != nullptr; ++e)
      if (!overridden(*e)) env_strings.emplace_back(*e);
    std::vector<char*> env;
    for (std::string& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_ptrs;
    for (std::string& s : args) arg_ptrs.push_back(s.data());
    arg_ptrs.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, arg_ptrs[0], nullptr, nullptr, arg_ptrs.data(), env.data()) != 0)
      return std::nullopt;
    return Child(pid);
  }

  Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  pid_t pid() const { return pid_; }
  bool running() const {
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == 0;
  }

 private:
  explicit Child(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
};

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XvfbServer {
  Child process;
  std::string display;
};

// Xvfb picks a free display itself and writes its number to the pipe we give it. A missing Xvfb
// is a failure like one that does not come up (the set-up script installs it), said in `failure`.
inline std::optional<XvfbServer> start_xvfb(std::string& failure) {
  int fds[2];
  if (pipe(fds) != 0) {
    failure = std::string("pipe() failed: ") + std::strerror(errno);
    return std::nullopt;
  }
  std::optional<Child> xvfb = Child::spawn(
      {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {});
  close(fds[1]);
  if (!xvfb) {
    close(fds[0]);
    failure = "Xvfb could not be run (is the xvfb package installed? scripts/setup-debian installs it)";
    return std::nullopt;
  }
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  const auto deadline = Clock::now() + scaled(std::chrono::seconds(15));
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    if (poll(&pfd, 1, 200) <= 0) continue;
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    failure = xvfb->running() ? "Xvfb did not report a display in time" : "Xvfb exited before it reported a display";
    return std::nullopt;
  }
  return XvfbServer{std::move(*xvfb), ":" + number.substr(0, number.find('\n'))};
}

inline std::optional<Window> find_window_named(Display* d, Window parent, const char* name) {
  Window root_return = 0, parent_return = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(d, parent, &root_return, &parent_return, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* window_name = nullptr;
    if (XFetchName(d, children[i], &window_name) != 0 && window_name != nullptr) {
      if (std::string(window_name) == name) found = children[i];
      XFree(window_name);
    }
    if (!found) found = find_window_named(d, children[i], name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

struct Rgb {
  int r, g, b;
};

// Where a screenshot for a person to look at goes: the folder QUIB_TEST_ARTEFACTS_DIR names, else
// the build folder's artefacts folder, made when first needed.
inline std::filesystem::path artefact_path(const std::string& name) {
  const char* env = std::getenv("QUIB_TEST_ARTEFACTS_DIR");
  const std::filesystem::path folder = env != nullptr && *env != '\0' ? env : QUIB_TEST_ARTEFACTS_DIR;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder / name;
}

// A screenshot of a rectangle of the root window. Its pixels are addressed from (ox, oy), so a
// shot of part of a window keeps the window's own coordinates.
class Shot {
 public:
  Shot(Display* d, int x, int y, int w, int h, int ox = 0, int oy = 0) : ox_(ox), oy_(oy), w_(w), h_(h) {
    if (w <= 0 || h <= 0) return;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image == nullptr) return;
    pixels_.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                        image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) {
        std::uint32_t p = 0;
        if (direct) {
          std::memcpy(&p, image->data + static_cast<std::ptrdiff_t>(py) * image->bytes_per_line + px * 4, 4);
        } else {
          p = static_cast<std::uint32_t>(XGetPixel(image, px, py));
        }
        pixels_.push_back({static_cast<int>((p & image->red_mask) >> 16),
                           static_cast<int>((p & image->green_mask) >> 8),
                           static_cast<int>(p & image->blue_mask)});
      }
    XDestroyImage(image);
  }

  bool valid() const { return !pixels_.empty(); }
  Rgb at(int x, int y) const {
    return pixels_[static_cast<std::size_t>(y - oy_) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x - ox_)];
  }

  // Pixels within `tolerance` of a colour inside [x0, x1) x [y0, y1).
  int count(Rgb c, int x0, int y0, int x1, int y1, int tolerance = 0) const {
    int n = 0;
    for (int y = std::max(y0, oy_); y < std::min(y1, oy_ + h_); ++y)
      for (int x = std::max(x0, ox_); x < std::min(x1, ox_ + w_); ++x) {
        const Rgb p = at(x, y);
        n += std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
             std::abs(p.b - c.b) <= tolerance;
      }
    return n;
  }
  int count(Rgb c, int tolerance = 0) const { return count(c, ox_, oy_, ox_ + w_, oy_ + h_, tolerance); }

  // Pixels of [x0, x1) x [y0, y1) that differ from another shot, where both cover them.
  int changed(const Shot& other, int x0, int y0, int x1, int y1) const {
    if (!valid() || !other.valid()) return 0;
    int n = 0;
    for (int y = std::max({y0, oy_, other.oy_}); y < std::min({y1, oy_ + h_, other.oy_ + other.h_}); ++y)
      for (int x = std::max({x0, ox_, other.ox_}); x < std::min({x1, ox_ + w_, other.ox_ + other.w_}); ++x) {
        const Rgb a = at(x, y);
        const Rgb b = other.at(x, y);
        n += a.r != b.r || a.g != b.g || a.b != b.b;
      }
    return n;
  }

  // Writes a PPM file, to look at when a check fails.
  void save_ppm(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w_ << ' ' << h_ << "\n255\n";
    for (const Rgb& p : pixels_)
      out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
  }

 private:
  int ox_ = 0, oy_ = 0;
  int w_ = 0;
  int h_ = 0;
  std::vector<Rgb> pixels_;
};

inline constexpr Rgb PANEL{13, 18, 35};
inline constexpr Rgb SURFACE{24, 32, 58};
inline constexpr Rgb CYAN{96, 225, 255};
inline constexpr Rgb PINK{255, 108, 177};

// Polls `done` until it holds or `limit` (scaled) has passed.
inline bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit,
                       std::chrono::milliseconds poll = std::chrono::milliseconds(100)) {
  const auto deadline = Clock::now() + scaled(limit);
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(poll);
  }
  return done();
}

// User plus system CPU time of a process, in clock ticks.
inline long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Whether any thread of the process is running or ready to run (or in an uninterruptible wait):
// a thread that the loaded machine keeps off the CPU uses no time but is not idle.
inline bool any_thread_active(pid_t pid) {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream stat(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) continue;  // the thread has just ended
    const char state = text[close + 2];
    if (state == 'R' || state == 'D') return true;
  }
  return false;
}

// Whether processes are at rest: none of them has used CPU time or had a thread ready to run for
// `quiet` in a row, as seen by asking again and again. At rest, they have handled the input sent so
// far and drawn their frames, and any render has finished (the spinner draws a frame on every frame
// while one runs). The program and its X server are watched together, since either can wait on the
// other while the machine keeps it off the CPU.
class RestWatch {
 public:
  explicit RestWatch(std::initializer_list<pid_t> pids) : pids_(pids), last_(ticks()) {}

  bool rested_for(std::chrono::milliseconds quiet) {
    const long now = ticks();
    if (now != last_ || std::any_of(pids_.begin(), pids_.end(), any_thread_active)) {
      last_ = now;
      quiet_since_ = Clock::now();
      return false;
    }
    return Clock::now() - quiet_since_ >= quiet;
  }

 private:
  long ticks() const {
    long sum = 0;
    for (const pid_t pid : pids_) sum += cpu_ticks(pid);
    return sum;
  }

  std::vector<pid_t> pids_;
  long last_ = 0;
  Clock::time_point quiet_since_ = Clock::now();
};

// Waits until the processes are at rest; false when `limit` (scaled) passes first.
inline bool wait_idle(std::initializer_list<pid_t> pids,
                      std::chrono::milliseconds quiet = std::chrono::milliseconds(400),
                      std::chrono::seconds limit = std::chrono::seconds(60)) {
  RestWatch watch(pids);
  return wait_until([&] { return watch.rested_for(quiet); }, limit, std::chrono::milliseconds(40));
}

// Whether the server has the pointer at a point of the root window: a point off the screen leaves
// it clamped to the edge.
inline bool pointer_at(Display* d, int root_x, int root_y) {
  Window root = 0, child = 0;
  int px = -1, py = -1, wx = 0, wy = 0;
  unsigned int mask = 0;
  return XQueryPointer(d, DefaultRootWindow(d), &root, &child, &px, &py, &wx, &wy, &mask) != 0 && px == root_x &&
         py == root_y;
}

// Holds a key, with a modifier unless it is NoSymbol, until `seen` says the program reacted, then
// lets go. The toolkit samples the keys once per frame, so on a loaded machine a short tap can fall
// between two frames and go unseen.
inline bool hold_key_until(Display* d, KeySym key, KeySym modifier, const std::function<bool()>& seen) {
  const KeyCode mod = modifier != NoSymbol ? XKeysymToKeycode(d, modifier) : 0;
  const KeyCode code = XKeysymToKeycode(d, key);
  if (mod != 0) XTestFakeKeyEvent(d, mod, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, 20);
  XSync(d, False);
  const bool reacted = wait_until(seen, std::chrono::seconds(20));
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  if (mod != 0) XTestFakeKeyEvent(d, mod, False, 20);
  XSync(d, False);
  return reacted;
}

// A fresh folder for the program's settings files, removed with its contents at the end: the
// program under test never reads or writes the developer's own presets.
class SettingsFolder {
 public:
  SettingsFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quib-xvfb-settings-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  SettingsFolder(SettingsFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  SettingsFolder(const SettingsFolder&) = delete;
  SettingsFolder& operator=(const SettingsFolder&) = delete;
  ~SettingsFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The program running on its own server, its main window found and its first frame drawn.
struct AppUnderXvfb {
  SettingsFolder settings;
  XvfbServer server;
  DisplayPtr display;
  Child app;
  Window window = 0;
  int x = 0, y = 0, w = 0, h = 0;  // the main window on the root

  Display* d() const { return display.get(); }
  Shot shot() const { return Shot(display.get(), x, y, w, h); }
  // Only [x0, x1) x [y0, y1) of the window (clipped to it), in the window's coordinates.
  Shot shot(int x0, int y0, int x1, int y1) const {
    x0 = std::clamp(x0, 0, w), x1 = std::clamp(x1, x0, w);
    y0 = std::clamp(y0, 0, h), y1 = std::clamp(y1, y0, h);
    return Shot(display.get(), x + x0, y + y0, x1 - x0, y1 - y0, x0, y0);
  }
  // Waits until the program and its server have handled everything sent so far and drawn it.
  bool wait_idle(std::chrono::milliseconds quiet = std::chrono::milliseconds(300)) const {
    XSync(display.get(), False);
    return xvfb::wait_idle({app.pid(), server.process.pid()}, quiet);
  }
  // Moves the pointer to a point of the root window over one of the program's windows and clicks
  // there. Without a window manager nothing focuses a window that is clicked, and the toolkit
  // ignores the pointer of an unfocused window, so the click gives it the focus first as a desktop
  // would. The toolkit must have drawn a frame with the pointer over the item before the button goes
  // down, or it hovers nothing: the program has once it rests. A press and release that a crowded
  // machine delivers close together can go unseen, so the button is held until the program has
  // drawn the press (something changed around the point, or it rests with the button down), and on
  // until it rests, so the release comes in frames of its own. True once the program has come to
  // rest after the click.
  bool click_at(Window target, int root_x, int root_y) const {
    XSetInputFocus(d(), target, RevertToParent, CurrentTime);
    XTestFakeMotionEvent(d(), -1, root_x, root_y, CurrentTime);
    XSync(d(), False);
    if (!pointer_at(d(), root_x, root_y)) {
      ADD_FAILURE() << "the pointer cannot reach (" << root_x << ", " << root_y << "): off the screen";
      return false;
    }
    if (!wait_idle(std::chrono::milliseconds(150))) {
      ADD_FAILURE() << "the program never came to rest after the pointer moved";
      return false;
    }
    const int x0 = std::max(root_x - 12, 0), y0 = std::max(root_y - 6, 0);
    const int x1 = std::min(root_x + 12, DisplayWidth(d(), DefaultScreen(d())));
    const int y1 = std::min(root_y + 6, DisplayHeight(d(), DefaultScreen(d())));
    const Shot hovered(d(), x0, y0, x1 - x0, y1 - y0, x0, y0);
    XTestFakeButtonEvent(d(), 1, True, CurrentTime);
    XSync(d(), False);
    RestWatch watch({app.pid(), server.process.pid()});
    const bool seen = wait_until(
        [&] {
          return Shot(d(), x0, y0, x1 - x0, y1 - y0, x0, y0).changed(hovered, x0, y0, x1, y1) > 0 ||
                 watch.rested_for(std::chrono::milliseconds(150));
        },
        std::chrono::seconds(60), std::chrono::milliseconds(40));
    // At most two seconds: a slider that resizes the window under the pointer may never rest while held.
    wait_until([&] { return watch.rested_for(std::chrono::milliseconds(150)); }, std::chrono::seconds(2),
               std::chrono::milliseconds(40));
    XTestFakeButtonEvent(d(), 1, False, CurrentTime);
    const bool rested = wait_idle(std::chrono::milliseconds(150)) && seen;
    EXPECT_TRUE(rested) << "the program never came to rest after a click";
    return rested;
  }
  // A click at a point of the main window, in its own coordinates.
  bool click(int px, int py) const { return click_at(window, x + px, y + py); }
};

// Starts Xvfb and the program, with a settings folder of its own. Anything that does not come up
// (the server, the connection, the program, its window) is a failure reported through `failure`.
// `args` follow the program's name on its command line.
inline std::optional<AppUnderXvfb> launch_app(std::string& failure,
                                              const std::vector<std::string>& args = {}) {
  SettingsFolder settings;
  if (settings.path().empty()) {
    failure = "cannot make a settings folder for the program";
    return std::nullopt;
  }
  std::optional<XvfbServer> server = start_xvfb(failure);
  if (!server) return std::nullopt;
  DisplayPtr display;
  wait_until([&] { return (display = DisplayPtr(XOpenDisplay(server->display.c_str()))) != nullptr; },
             std::chrono::seconds(10));
  if (!display) {
    failure = "Xvfb is running but cannot be reached at " + server->display;
    return std::nullopt;
  }
  Display* d = display.get();
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) {
    failure = "Xvfb without XTest";
    return std::nullopt;
  }
  std::vector<std::string> command{QUIBSOLVANTA_EXE};
  command.insert(command.end(), args.begin(), args.end());
  std::optional<Child> app = Child::spawn(
      command,
      {"DISPLAY=" + server->display, "LIBGL_ALWAYS_SOFTWARE=1", "QUIB_SETTINGS_DIR=" + settings.path().string()});
  if (!app) {
    failure = std::string("cannot run ") + QUIBSOLVANTA_EXE;
    return std::nullopt;
  }
  std::optional<Window> window;
  if (!wait_until(
          [&] { return (window = find_window_named(d, DefaultRootWindow(d), "quibSolvanta")).has_value(); },
          std::chrono::seconds(30))) {
    failure = "no window named quibSolvanta appeared";
    return std::nullopt;
  }
  XWindowAttributes attributes{};
  XGetWindowAttributes(d, *window, &attributes);
  int wx = 0, wy = 0;
  Window child = 0;
  XTranslateCoordinates(d, *window, DefaultRootWindow(d), 0, 0, &wx, &wy, &child);
  AppUnderXvfb running{std::move(settings), std::move(*server), std::move(display), std::move(*app), *window, wx, wy,
                       attributes.width,   attributes.height};
  // The first frames: the status bar along the bottom in the raised surface colour.
  if (!wait_until(
          [&] {
            const Shot shot = running.shot(0, running.h - 20, running.w, running.h - 14);
            return shot.valid() &&
                   shot.count(SURFACE, 0, running.h - 20, running.w, running.h - 14) > running.w * 6 / 2;
          },
          std::chrono::seconds(30))) {
    failure = "the window never showed its status bar";
    return std::nullopt;
  }
  return running;
}

// Taps one key (with Control held when asked) at the pace a person would, and waits until the
// program has handled it. True once it rests.
inline bool tap_key(const AppUnderXvfb& running, KeySym key, bool control = false) {
  Display* d = running.d();
  const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  const KeyCode code = XKeysymToKeycode(d, key);
  if (control) XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, 20);
  XTestFakeKeyEvent(d, code, False, 150);
  if (control) XTestFakeKeyEvent(d, ctrl, False, 20);
  const bool rested = running.wait_idle(std::chrono::milliseconds(150));
  EXPECT_TRUE(rested) << "the program never came to rest after a key";
  return rested;
}

// Types plain ASCII text, holding Shift for the characters that need it.
inline void type_text(Display* d, std::string_view text) {
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  for (const char c : text) {
    KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(c));
    if (c == '/') sym = XK_slash;
    if (c == '.') sym = XK_period;
    if (c == '_') sym = XK_underscore;
    if (c == '-') sym = XK_minus;
    const KeyCode code = XKeysymToKeycode(d, sym);
    const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, 10);
    XTestFakeKeyEvent(d, code, False, 10);
    if (shifted) XTestFakeKeyEvent(d, shift, False, 10);
    XSync(d, False);
  }
}

// An 8 x 8 24-bit BMP with a gradient, the smallest source the program loads.
inline std::filesystem::path write_test_bmp(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / name;
  std::ofstream out(path, std::ios::binary);
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto u16 = [&](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xFF)).put(static_cast<char>(v >> 8));
  };
  out << "BM";
  u32(54 + 8 * 8 * 3);
  u32(0);
  u32(54);
  u32(40);
  u32(8);
  u32(8);
  u16(1);
  u16(24);
  for (std::uint32_t v : {0u, 8u * 8u * 3u, 2835u, 2835u, 0u, 0u}) u32(v);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) out.put(static_cast<char>(x * 32)).put(static_cast<char>(y * 32)).put('\x80');
  return path;
}

}  // namespace quib::xvfb
