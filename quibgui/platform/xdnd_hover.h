#pragma once
// Files dragged over the main window under X11. GLFW 3.3 speaks XDND on its window itself but
// reports only the drop; this watches the same messages without taking them from GLFW, so GLFW's
// own drop keeps working. On other platforms there is nothing to watch.

#include <memory>
#include <vector>

#include "quibapp/shell/quib_app.h"

struct GLFWwindow;

namespace quib {

class XdndHoverWatch {
 public:
  // Null when the window is not an X11 window.
  static std::unique_ptr<XdndHoverWatch> attach(GLFWwindow* window);
  virtual ~XdndHoverWatch() = default;

  // After each wait for events: acts on the messages seen since the last call. `hovered` becomes
  // what is dragged over the window now; a drop of data without a file list is added to `dropped`.
  virtual void update(std::vector<DroppedFile>& hovered, std::vector<DroppedFile>& dropped) = 0;
};

}  // namespace quib
