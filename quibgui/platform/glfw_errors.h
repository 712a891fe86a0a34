#pragma once
// GLFW reports failures through one process-wide callback; the last message is kept so that a
// failure can be told to the user, and a scope tells whether a call of its own raised one.

#include <string>

namespace quib {

void install_glfw_error_reporting();
// The text of the last GLFW error, "" when there was none.
const std::string& last_glfw_error();

// Counts the GLFW errors raised while it lives.
class GlfwErrorTrap {
 public:
  GlfwErrorTrap();
  bool raised() const;

 private:
  unsigned long start_;
};

}  // namespace quib
