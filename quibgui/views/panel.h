#pragma once
// A fixed, undecorated window covering one region of the main window, kept behind the tool windows.

#include <imgui.h>

namespace quib {

class PanelScope {
 public:
  PanelScope(const char* id, ImVec2 pos, ImVec2 size, ImU32 fill, ImVec2 padding);
  ~PanelScope();
  PanelScope(const PanelScope&) = delete;
  PanelScope& operator=(const PanelScope&) = delete;
};

}  // namespace quib
