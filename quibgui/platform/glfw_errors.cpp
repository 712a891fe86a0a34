/*
 * The GLFW error callback prints each error to stderr, keeps its text and bumps a counter. A
 * GlfwErrorTrap records the counter when it is made and reports an error once the counter has
 * changed.
 */
#include "quibgui/platform/glfw_errors.h"

#include <cstdio>

#include <GLFW/glfw3.h>
#include <fmt/format.h>

namespace quib {

namespace {

std::string g_last_error;
unsigned long g_error_count = 0;

void report_glfw_error(int code, const char* text) {
  std::fprintf(stderr, "GLFW error %d: %s\n", code, text);
  g_last_error = fmt::format("GLFW error {}: {}", code, text);
  ++g_error_count;
}

}  // namespace

void install_glfw_error_reporting() { glfwSetErrorCallback(report_glfw_error); }

const std::string& last_glfw_error() { return g_last_error; }

GlfwErrorTrap::GlfwErrorTrap() : start_(g_error_count) {}

bool GlfwErrorTrap::raised() const { return g_error_count != start_; }

}  // namespace quib
