// Starts the real quibsolvanta binary on a private Xvfb server with Mesa's software OpenGL, looks at
// what it draws and sends it keys through XTest.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quib {
namespace {

using Clock = std::chrono::steady_clock;

// A child process that is ended (by its own pid) when the test lets go of it.
class Child {
 public:
  static std::optional<Child> spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env_strings = extra_env;
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
    std::vector<char*> env;
    for (std::string& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_ptrs;
    for (std::string& s : args) arg_ptrs.push_back(s.data());
    arg_ptrs.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, arg_ptrs[0], nullptr, nullptr, arg_ptrs.data(), env.data()) != 0) return std::nullopt;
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

// Xvfb picks a free display itself and writes its number to the pipe we give it.
std::optional<XvfbServer> start_xvfb(std::string& why) {
  int fds[2];
  if (pipe(fds) != 0) {
    why = "pipe() failed";
    return std::nullopt;
  }
  std::optional<Child> xvfb = Child::spawn(
      {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {});
  close(fds[1]);
  if (!xvfb) {
    close(fds[0]);
    why = "Xvfb could not be run (is the xvfb package installed?)";
    return std::nullopt;
  }
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
    if (poll(&pfd, 1, 200) <= 0) continue;
    char buf[16];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    why = "Xvfb did not report a display";
    return std::nullopt;
  }
  return XvfbServer{std::move(*xvfb), ":" + number.substr(0, number.find('\n'))};
}

std::optional<Window> find_window_named(Display* d, Window parent, const char* name) {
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

// A screenshot of a rectangle of the root window.
class Shot {
 public:
  Shot(Display* d, int x, int y, int w, int h) : w_(w), h_(h) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return;
    pixels_.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) {
        const unsigned long p = XGetPixel(image, px, py);
        pixels_.push_back({static_cast<int>((p & image->red_mask) >> 16), static_cast<int>((p & image->green_mask) >> 8),
                           static_cast<int>(p & image->blue_mask)});
      }
    XDestroyImage(image);
  }

  bool valid() const { return !pixels_.empty(); }
  Rgb at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)]; }

  // Pixels within `tolerance` of a colour inside [x0, x1) x [y0, y1).
  int count(Rgb c, int x0, int y0, int x1, int y1, int tolerance = 0) const {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, h_); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, w_); ++x) {
        const Rgb p = at(x, y);
        n += std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance;
      }
    return n;
  }
  int count(Rgb c, int tolerance = 0) const { return count(c, 0, 0, w_, h_, tolerance); }

  // Pixels of [x0, x1) x [y0, y1) that differ from another shot of the same size.
  int changed(const Shot& other, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const Rgb a = at(x, y);
        const Rgb b = other.at(x, y);
        n += a.r != b.r || a.g != b.g || a.b != b.b;
      }
    return n;
  }

  // Writes a PPM file, to look at when a check fails.
  void save_ppm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w_ << ' ' << h_ << "\n255\n";
    for (const Rgb& p : pixels_) out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
  }

 private:
  int w_ = 0;
  int h_ = 0;
  std::vector<Rgb> pixels_;
};

constexpr Rgb PANEL{13, 18, 35};
constexpr Rgb SURFACE{24, 32, 58};
constexpr Rgb CYAN{96, 225, 255};
constexpr Rgb PINK{255, 108, 177};

bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// User plus system CPU time of a process, in clock ticks.
long cpu_ticks(pid_t pid) {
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

// The toolkit samples key state once per frame, so the key is held for a while as a person would.
void tap_alt(Display* d, KeySym key) {
  const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
  const KeyCode code = XKeysymToKeycode(d, key);
  constexpr unsigned long HOLD_MS = 150;
  XTestFakeKeyEvent(d, alt, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, 20);
  XTestFakeKeyEvent(d, code, False, HOLD_MS);
  XTestFakeKeyEvent(d, alt, False, 20);
  XSync(d, False);
}

TEST(XvfbApp, DrawsTheThemeWaitsWhenIdleAndOpensTheWindowPickerOnAltM) {
  std::string why;
  std::optional<XvfbServer> server = start_xvfb(why);
  if (!server) GTEST_SKIP() << "No X server could be started: " << why;
  DisplayPtr display;
  wait_until([&] { return (display = DisplayPtr(XOpenDisplay(server->display.c_str()))) != nullptr; },
             std::chrono::seconds(10));
  if (!display) GTEST_SKIP() << "No X server could be started: cannot connect to " << server->display;
  Display* d = display.get();
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(d, &event_base, &error_base, &major, &minor)) << "Xvfb without XTest";

  std::optional<Child> app = Child::spawn({QUIBSOLVANTA_EXE}, {"DISPLAY=" + server->display, "LIBGL_ALWAYS_SOFTWARE=1"});
  ASSERT_TRUE(app) << "cannot run " << QUIBSOLVANTA_EXE;

  std::optional<Window> window;
  ASSERT_TRUE(wait_until([&] { return (window = find_window_named(d, DefaultRootWindow(d), "quibSolvanta")).has_value(); },
                         std::chrono::seconds(30)))
      << "no window named quibSolvanta appeared";
  XWindowAttributes attributes{};
  XGetWindowAttributes(d, *window, &attributes);
  EXPECT_EQ(attributes.width, 1560);
  EXPECT_EQ(attributes.height, 980);
  int wx = 0, wy = 0;
  Window child = 0;
  XTranslateCoordinates(d, *window, DefaultRootWindow(d), 0, 0, &wx, &wy, &child);
  const int w = attributes.width;
  const int h = attributes.height;

  // The first frames: the status bar along the bottom in the raised surface colour.
  ASSERT_TRUE(wait_until([&] {
    const Shot shot(d, wx, wy, w, h);
    return shot.valid() && shot.count(SURFACE, 0, h - 20, w, h - 14) > w * 6 / 2;
  }, std::chrono::seconds(30))) << "the window never showed its status bar";
  const Shot first(d, wx, wy, w, h);
  const int area = w * h;
  EXPECT_GT(first.count(PANEL), area / 20) << "panel background";
  EXPECT_GT(first.count(SURFACE), area / 3) << "empty panes and status bar";
  EXPECT_GT(first.count(CYAN, 0, 0, 200, 40, 8), 20) << "the cyan half of the title";
  EXPECT_GT(first.count(PINK, 0, 0, 400, 40, 8), 20) << "the pink half of the title and the mode chip";

  // Idle: the loop sleeps until input arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long before = cpu_ticks(app->pid());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long idle_ticks = cpu_ticks(app->pid()) - before;
  EXPECT_LT(idle_ticks, sysconf(_SC_CLK_TCK) / 5) << "an idle window used CPU";

  // Alt+M: the window picker drops down from the top middle, a raised box with its cyan "Windows"
  // header over the panes.
  const int picker_x0 = std::max(w / 2 - 110, 16);
  XSetInputFocus(d, *window, RevertToParent, CurrentTime);
  XTestFakeMotionEvent(d, -1, wx + w / 2, wy + h / 2, CurrentTime);
  XSync(d, False);
  tap_alt(d, XK_m);
  const auto picker_shown = [&](const Shot& shot) {
    return shot.valid() && shot.changed(first, picker_x0, 50, picker_x0 + 200, 150) > 200 * 100 / 2 &&
           shot.count(CYAN, picker_x0, 46, picker_x0 + 220, 80, 24) > 10;
  };
  const bool opened = wait_until([&] { return picker_shown(Shot(d, wx, wy, w, h)); }, std::chrono::seconds(15));
  if (!opened) Shot(d, wx, wy, w, h).save_ppm(::testing::TempDir() + "quibsolvanta_alt_m.ppm");
  EXPECT_TRUE(opened) << "Alt+M did not open the window picker (screenshot in " << ::testing::TempDir() << ")";
  EXPECT_TRUE(app->running());
}

}  // namespace
}  // namespace quib
