#include "quibgui/platform/xdnd_hover.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "quibapp/shell/drag_hover.h"

// X11's macros (None, Bool, Status) come last so they cannot touch our names.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace quib {

namespace {

// Highest XDND version GLFW answers; it ignores drags that announce a newer one, and so do we.
constexpr long XDND_VERSION = 5;

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

class X11HoverWatch;
// The one watched window. The hooks below run inside Xlib with the display locked, so they only
// copy the events they are interested in; everything else happens in update().
X11HoverWatch* g_watch = nullptr;

// Swallows X errors of a request on a window that may have gone (the drag source) while alive.
class IgnoreXErrors {
 public:
  explicit IgnoreXErrors(Display* d) : display_(d) {
    XSync(display_, False);
    previous_ = XSetErrorHandler(ignore);
  }
  ~IgnoreXErrors() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  IgnoreXErrors(const IgnoreXErrors&) = delete;
  IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

 private:
  static int ignore(Display*, XErrorEvent*) { return 0; }
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

struct XFreeDeleter {
  void operator()(unsigned char* p) const {
    if (p != nullptr) XFree(p);
  }
};

class X11HoverWatch final : public XdndHoverWatch {
 public:
  X11HoverWatch(Display* display, Window window)
      : display_(display),
        window_(window),
        enter_(XInternAtom(display, "XdndEnter", False)),
        position_(XInternAtom(display, "XdndPosition", False)),
        leave_(XInternAtom(display, "XdndLeave", False)),
        drop_(XInternAtom(display, "XdndDrop", False)),
        type_list_(XInternAtom(display, "XdndTypeList", False)),
        selection_(XInternAtom(display, "XdndSelection", False)),
        uri_list_(XInternAtom(display, "text/uri-list", False)),
        // Our own property for the file list asked for while hovering; GLFW reads only its own.
        hover_files_(XInternAtom(display, "QUIBSOLVANTA_DRAG_FILES", False)) {
    g_watch = this;
    previous_client_message_ = XESetWireToEvent(display_, ClientMessage, observe_client_message);
    previous_selection_notify_ = XESetWireToEvent(display_, SelectionNotify, observe_selection_notify);
  }

  ~X11HoverWatch() override {
    XESetWireToEvent(display_, ClientMessage, previous_client_message_);
    XESetWireToEvent(display_, SelectionNotify, previous_selection_notify_);
    g_watch = nullptr;
  }

  X11HoverWatch(const X11HoverWatch&) = delete;
  X11HoverWatch& operator=(const X11HoverWatch&) = delete;

  void update(std::vector<DroppedFile>& hovered, std::vector<DroppedFile>& dropped) override {
    // Anything still unread on the connection is read now, so its messages are seen this frame.
    XEventsQueued(display_, QueuedAfterReading);
    std::vector<XEvent> events;
    events.swap(seen_);
    for (const XEvent& event : events) {
      if (event.type == SelectionNotify) {
        files_arrived();
        continue;
      }
      const XClientMessageEvent& message = event.xclient;
      if (message.message_type == enter_) {
        version_ = (message.data.l[1] >> 24) & 0xFF;
        if (version_ > XDND_VERSION) continue;
        source_ = static_cast<Window>(message.data.l[0]);
        drag_.enter(offers_uri_list(message));
      } else if (version_ > XDND_VERSION) {
        continue;
      } else if (message.message_type == position_) {
        if (drag_.moved()) {
          const Time time = version_ >= 1 ? static_cast<Time>(message.data.l[3]) : CurrentTime;
          XConvertSelection(display_, selection_, uri_list_, hover_files_, window_, time);
          XFlush(display_);
        }
      } else if (message.message_type == leave_) {
        drag_.leave();
      } else if (message.message_type == drop_) {
        if (std::optional<DroppedFile> data = drag_.drop()) dropped.push_back(std::move(*data));
      }
    }
    hovered = drag_.hovered();
  }

 private:
  static Bool observe_client_message(Display* d, XEvent* re, xEvent* wire) {
    const Bool converted = g_watch->previous_client_message_(d, re, wire);
    if (converted && re->xclient.window == g_watch->window_) {
      const Atom type = re->xclient.message_type;
      if (type == g_watch->enter_ || type == g_watch->position_ || type == g_watch->leave_ || type == g_watch->drop_)
        g_watch->seen_.push_back(*re);
    }
    return converted;
  }

  static Bool observe_selection_notify(Display* d, XEvent* re, xEvent* wire) {
    const Bool converted = g_watch->previous_selection_notify_(d, re, wire);
    if (converted && re->xselection.requestor == g_watch->window_ && re->xselection.property == g_watch->hover_files_)
      g_watch->seen_.push_back(*re);
    return converted;
  }

  // The types come in the message itself, or, when there are more than three, in a property of
  // the source window.
  bool offers_uri_list(const XClientMessageEvent& enter) {
    if ((enter.data.l[1] & 1) == 0) {
      return std::any_of(enter.data.l + 2, enter.data.l + 5,
                         [&](long type) { return static_cast<Atom>(type) == uri_list_; });
    }
    Atom actual_type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    {
      IgnoreXErrors guard(display_);
      if (XGetWindowProperty(display_, source_, type_list_, 0, LONG_MAX / 4, False, XA_ATOM, &actual_type, &format,
                             &count, &after, &raw) != Success)
        raw = nullptr;
    }
    std::unique_ptr<unsigned char, XFreeDeleter> owned(raw);
    if (raw == nullptr || actual_type != XA_ATOM || format != 32) return false;
    const Atom* types = reinterpret_cast<const Atom*>(raw);
    return std::find(types, types + count, uri_list_) != types + count;
  }

  void files_arrived() {
    Atom actual_type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display_, window_, hover_files_, 0, LONG_MAX / 4, True, AnyPropertyType, &actual_type,
                           &format, &count, &after, &raw) != Success)
      return;
    std::unique_ptr<unsigned char, XFreeDeleter> owned(raw);
    // A refused conversion leaves no property; a list sent in pieces (INCR) is not followed.
    if (raw == nullptr || format != 8) return;
    drag_.files_arrived(std::string_view(reinterpret_cast<const char*>(raw), count));
  }

  Display* display_;
  Window window_;
  Atom enter_, position_, leave_, drop_, type_list_, selection_, uri_list_, hover_files_;
  WireToEvent previous_client_message_ = nullptr;
  WireToEvent previous_selection_notify_ = nullptr;
  std::vector<XEvent> seen_;
  Window source_ = 0;
  long version_ = 0;
  DragHover drag_;
};

}  // namespace

std::unique_ptr<XdndHoverWatch> XdndHoverWatch::attach(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const Window handle = display != nullptr ? glfwGetX11Window(window) : 0;
  if (display == nullptr || handle == 0 || g_watch != nullptr) return nullptr;
  return std::make_unique<X11HoverWatch>(display, handle);
}

}  // namespace quib
