// Drags data over the real program's window with an XDND source of our own on the test's X
// connection: the drop overlay appears while something hovers, names the file once the program has
// the file list, goes away on leave, and a drop loads the image. Dropped data without a local file
// (plain text, a web address) loads nothing and says so.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "xvfb_layout.h"

namespace quib {
namespace {

using namespace xvfb;

// A drag source: a window of the test's own that owns XdndSelection, sends the XDND messages to the
// program's window and answers its conversion requests with a URI list.
class XdndSource {
 public:
  XdndSource(Display* d, Window target)
      : d_(d),
        target_(target),
        window_(XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)),
        enter_(atom("XdndEnter")),
        position_(atom("XdndPosition")),
        status_(atom("XdndStatus")),
        leave_(atom("XdndLeave")),
        drop_(atom("XdndDrop")),
        finished_(atom("XdndFinished")),
        selection_(atom("XdndSelection")),
        copy_(atom("XdndActionCopy")) {
    XSetSelectionOwner(d_, selection_, window_, CurrentTime);
    XSync(d_, False);
  }
  ~XdndSource() { XDestroyWindow(d_, window_); }
  XdndSource(const XdndSource&) = delete;
  XdndSource& operator=(const XdndSource&) = delete;

  Atom atom(const char* name) const { return XInternAtom(d_, name, False); }

  // Up to three types travel in the message itself.
  void enter(const std::vector<Atom>& types) {
    long data[5] = {static_cast<long>(window_), 5L << 24, 0, 0, 0};
    for (std::size_t i = 0; i < types.size() && i < 3; ++i) data[2 + i] = static_cast<long>(types[i]);
    send(enter_, data);
  }
  void position(int root_x, int root_y) {
    long data[5] = {static_cast<long>(window_), 0, (static_cast<long>(root_x) << 16) | root_y, CurrentTime,
                    static_cast<long>(copy_)};
    send(position_, data);
  }
  void leave() {
    long data[5] = {static_cast<long>(window_), 0, 0, 0, 0};
    send(leave_, data);
  }
  void drop() {
    long data[5] = {static_cast<long>(window_), 0, CurrentTime, 0, 0};
    send(drop_, data);
  }

  // Answers conversion requests and records the program's replies; called while the test waits.
  void pump() {
    while (XPending(d_) > 0) {
      XEvent event;
      XNextEvent(d_, &event);
      if (event.type == SelectionRequest) answer(event.xselectionrequest);
      if (event.type == ClientMessage && event.xclient.message_type == status_)
        accepted = (event.xclient.data.l[1] & 1) != 0;
      if (event.type == ClientMessage && event.xclient.message_type == finished_) {
        finished = true;
      }
    }
  }

  std::string uri_list;
  int conversions = 0;
  std::optional<bool> accepted;
  bool finished = false;

 private:
  void send(Atom type, const long (&data)[5]) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = d_;
    event.xclient.window = target_;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(d_, target_, False, NoEventMask, &event);
    XFlush(d_);
  }

  void answer(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = 0;
    if (request.target == atom("text/uri-list") && request.property != 0) {
      XChangeProperty(d_, request.requestor, request.property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(uri_list.data()), static_cast<int>(uri_list.size()));
      reply.xselection.property = request.property;
      ++conversions;
    }
    XSendEvent(d_, request.requestor, False, NoEventMask, &reply);
    XFlush(d_);
  }

  Display* d_;
  Window target_;
  Window window_;
  Atom enter_, position_, status_, leave_, drop_, finished_, selection_, copy_;
};

// Black at alpha 180 over the status bar's raised surface.
constexpr Rgb VEILED_SURFACE{7, 9, 17};

TEST(XvfbDragDrop, TheOverlayFollowsTheDragAndADropLoadsTheImage) {
  std::string failure;
  std::optional<AppUnderXvfb> running = launch_app(failure);
  ASSERT_TRUE(running) << failure;
  Display* d = running->d();
  const int w = running->w, h = running->h;
  const int cx = w / 2, cy = h / 2;
  const auto status_row = [&](const Shot& s, Rgb c) { return s.count(c, 0, h - 20, w, h - 14, 2); };
  const auto overlay_shown = [&](const Shot& s) {
    return s.valid() && status_row(s, VEILED_SURFACE) > w * 6 / 2 && s.count(CYAN, cx - 185, cy - 58, cx + 185, cy + 58, 8) > 300;
  };
  const auto overlay_gone = [&](const Shot& s) { return s.valid() && status_row(s, SURFACE) > w * 6 / 2; };
  const auto artefact = [&](const std::string& name) {
    running->shot().save_ppm(artefact_path(name + ".ppm"));
  };
  const Shot idle = running->shot();

  XdndSource source(d, running->window);
  const auto wait_pumping = [&](const std::function<bool()>& done) {
    return wait_until([&] {
      source.pump();
      return done();
    }, std::chrono::seconds(20));
  };

  // Plain text from another program: no file list, so the overlay asks for an image file.
  source.enter({source.atom("text/plain")});
  source.position(running->x + cx, running->y + cy);
  bool shown = wait_pumping([&] { return overlay_shown(running->shot()); });
  if (!shown) artefact("drag_text_overlay_missing");
  ASSERT_TRUE(shown) << "no drop overlay while text hovers over the window";
  const Shot text_hover = running->shot();
  EXPECT_TRUE(wait_pumping([&] { return source.accepted.has_value(); }));
  EXPECT_FALSE(source.accepted.value_or(true)) << "the window accepted a drag without files";
  source.leave();
  bool gone = wait_pumping([&] { return overlay_gone(running->shot()); });
  if (!gone) artefact("drag_leave_overlay_stuck");
  ASSERT_TRUE(gone) << "the overlay stayed after the drag left";
  EXPECT_EQ(running->shot().changed(idle, cx - 185, cy - 58, cx + 185, cy + 58), 0) << "the box stayed after leave";
  EXPECT_EQ(source.conversions, 0) << "data without a file list is never asked for";

  // A file: the program asks for the list while it hovers and names the file in the box.
  const std::filesystem::path image = write_test_bmp("quib_xvfb_drop.bmp");
  source.uri_list = "file://" + image.string() + "\r\n";
  source.accepted.reset();
  source.enter({source.atom("text/uri-list")});
  source.position(running->x + cx, running->y + cy);
  const auto box_differs = [&](const Shot& s) { return s.changed(text_hover, cx - 170, cy - 40, cx + 170, cy + 40) > 50; };
  shown = wait_pumping([&] {
    const Shot s = running->shot();
    return overlay_shown(s) && box_differs(s);
  });
  artefact("drag_file_overlay");
  ASSERT_TRUE(shown) << "the overlay did not name the hovered file";
  EXPECT_EQ(source.conversions, 1);
  EXPECT_TRUE(wait_pumping([&] { return source.accepted.has_value(); }));
  EXPECT_TRUE(source.accepted.value_or(false)) << "GLFW refused a file drag";

  // The drop: GLFW asks for the list again and loads the file; the overlay goes and the source pane
  // shows the image.
  source.drop();
  const bool loaded = wait_pumping([&] {
    const Shot s = running->shot();
    return source.finished && overlay_gone(s) && s.changed(idle, 20, 100, 300, 300) > 2000;
  });
  if (!loaded) artefact("drag_drop_not_loaded");
  EXPECT_TRUE(loaded) << "dropping the file did not load it";
  EXPECT_EQ(source.conversions, 2);

  // Plain text dropped: the status line asks for a local image file.
  const int status_y0 = status_bar_top(*running);
  const Shot after_load = settled(*running, status_y0, h);
  source.finished = false;
  source.enter({source.atom("text/plain")});
  source.position(running->x + cx, running->y + cy);
  source.drop();
  ASSERT_TRUE(wait_pumping([&] {
    const Shot s = running->shot();
    return source.finished && overlay_gone(s) && s.changed(after_load, 0, status_y0, w, h) > 0;
  })) << "dropping text did not change the status line";
  const Shot no_path = settled(*running, status_y0, h);

  // Alt+R puts something else there; then a web address dropped as a URI list must bring back the
  // very same message (GLFW hands it over as if it were a path).
  XSetInputFocus(d, running->window, RevertToParent, CurrentTime);
  ASSERT_TRUE(hold_key_until(d, XK_r, XK_Alt_L, [&] {
    source.pump();
    return running->shot().changed(no_path, 0, status_y0, 240, h) > 0;
  })) << "Alt+R did not change the status line";
  source.finished = false;
  source.uri_list = "https://example.com/cat.png\r\n";
  source.enter({source.atom("text/uri-list")});
  source.position(running->x + cx, running->y + cy);
  source.drop();
  const bool same_message = wait_pumping([&] {
    const Shot s = running->shot();
    return source.finished && s.changed(no_path, 0, status_y0, 240, h) == 0;
  });
  if (!same_message) artefact("drop_web_address_status");
  EXPECT_TRUE(same_message) << "a dropped web address was not reported as data without a local path";
  EXPECT_TRUE(running->app.running());
}

}  // namespace
}  // namespace quib
