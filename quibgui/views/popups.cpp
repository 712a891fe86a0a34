/*
 * Draws the save popup and the window picker popup, each tied to an app flag that can be set from
 * elsewhere. begin_flag_popup opens the popup while its flag is set and notices when the toolkit
 * closed it. end_flag_popup closes it on request or Escape, clearing the flag and the shown marker
 * kept in the view context. The popup body is drawn between the two only when begin returned true.
 */
#include <algorithm>
#include <cfloat>

#include <imgui.h>

#include "quibgui/views/app_frame.h"
#include "quibgui/views/text_style.h"
#include "quibgui/views/theme.h"
#include "quibgui/views/widgets.h"

namespace quib {

namespace {

// Keeps a toolkit popup in step with the app's flag: opens it while the flag is set, and clears the
// flag once the toolkit has closed it (a click outside). True while its contents should be drawn.
bool begin_flag_popup(const char* id, bool& flag, bool& shown, ImVec2 pos, float min_width) {
  // A cleared flag also resets shown, so the next opening is treated as fresh rather than as a
  // popup the toolkit closed.
  if (!flag) {
    shown = false;
    return false;
  }
  // It was shown last frame but is no longer open, so the toolkit dismissed it; the flag is
  // cleared to match.
  if (shown && !ImGui::IsPopupOpen(id)) {
    flag = false;
    shown = false;
    return false;
  }
  // Opening only when not already open avoids reopening the popup every frame.
  if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSizeConstraints(ImVec2(pts(min_width), 0.0f), ImVec2(FLT_MAX, FLT_MAX));
  shown = ImGui::BeginPopup(id);
  if (!shown) flag = false;
  return shown;
}

// Must follow a begin_flag_popup that returned true, since it always calls EndPopup.
void end_flag_popup(bool& flag, bool& shown, bool close) {
  if (close || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    ImGui::CloseCurrentPopup();
    flag = false;
    shown = false;
  }
  ImGui::EndPopup();
}

}  // namespace

void show_save_popup(QuibApp& app, ViewContext& view) {
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  if (!begin_flag_popup("save_shortcut_popup", app.save_popup_open, view.save_popup_shown,
                        ImVec2(origin.x + pts(126.0f), origin.y + pts(42.0f)), 180.0f))
    return;
  bool used = false;
  {
    FloatingTextScope text(view.fonts, app.floating_panel_font_size);
    colored_text("Save", col(palette::TEXT), text.style().heading);
    ImGui::Separator();
    used = save_menu_contents(app, view);
  }
  end_flag_popup(app.save_popup_open, view.save_popup_shown, used);
}

void show_window_picker(QuibApp& app, ViewContext& view) {
  const ImGuiViewport* main = ImGui::GetMainViewport();
  // Places the popup so its 220-point minimum width is centred on the work area, but never less
  // than 16 points from the screen's left.
  const float x = std::max(main->WorkPos.x + main->WorkSize.x * 0.5f - pts(110.0f), pts(16.0f));
  if (!begin_flag_popup("window_picker_popup", app.window_picker_open, view.window_picker_shown,
                        ImVec2(x, main->Pos.y + pts(46.0f)), 220.0f))
    return;
  bool chosen = false;
  {
    FloatingTextScope text(view.fonts, app.floating_panel_font_size);
    colored_text("Windows", col(palette::CYAN));
    ImGui::SameLine();
    colored_text("Alt+M", col(palette::GREY), text.style().small);
    ImGui::Separator();
    show_window_buttons(app, view, chosen);
  }
  end_flag_popup(app.window_picker_open, view.window_picker_shown, chosen);
}

}  // namespace quib
