/*
 * Draws the bar across the top of the main viewport and returns its height: a two-colour title,
 * chips for the current profile and conversion mode, then five drop-down menus. Each menu goes
 * through menu_button, which anchors a popup under its button and closes it when the menu body
 * returns true or Escape is pressed. The menu bodies act on QuibApp directly: loading an image or
 * a profile through the file dialogs, changing interface scale and floating font size, and opening
 * tool windows. Every item after the title is moved vertically so its middle sits on the bar's
 * middle.
 */
#include <string>

#include <imgui.h>

#include "quibapp/shell/profile_commands.h"
#include "quibgui/views/app_frame.h"
#include "quibgui/views/panel.h"
#include "quibgui/views/text_style.h"
#include "quibgui/views/theme.h"
#include "quibgui/views/widgets.h"
#include "quibgui/views/windows_slider.h"

namespace quib {

namespace {

// A button that opens a drop-down below itself; `contents` returns true to close it.
template <class Contents>
void menu_button(const char* label, ViewContext& view, float font_size, Contents contents) {
  // Scopes the shared popup name "menu", so each button gets its own popup although every one uses
  // the same string.
  ImGui::PushID(label);
  // Read before the button is drawn, so the green open outline matches the popup's state at the
  // start of the frame.
  const bool open = ImGui::IsPopupOpen("menu");
  if (ImGui::Button(label)) ImGui::OpenPopup("menu");
  state_outline(open);
  // The button's bottom-left corner; SetNextWindowPos applies to the popup window that BeginPopup
  // opens next.
  const ImVec2 below(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
  ImGui::SetNextWindowPos(below);
  if (ImGui::BeginPopup("menu")) {
    bool close = false;
    {
      // The text scope sits in its own block so it is destroyed before the popup is closed and
      // ended.
      FloatingTextScope text(view.fonts, font_size);
      close = contents(text.style());
    }
    // Escape closes whichever menu is open; repeat is off, so a held key counts once.
    if (close || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopID();
}

bool view_menu(QuibApp& app, const TextStyle& text) {
  colored_text("Interface Scale", col(palette::CYAN));
  float zoom = app.interface_zoom_factor;
  // The interface scale is only set when the slider reports a change, and stays within 0.85 to
  // 1.75.
  if (WindowsSlider<float>(zoom, 0.85f, 1.75f).text("Scale").show()) app.set_interface_zoom_factor(zoom);
  colored_text(interface_zoom_label(app.interface_zoom_factor), col(palette::AMBER), text.monospace);
  ImGui::Separator();
  colored_text("Floating Window Font", col(palette::PINK));
  float font = app.floating_panel_font_size;
  if (WindowsSlider<float>(font, 11.0f, 26.0f).text("Font").show()) app.set_floating_panel_font_size(font);
  // Rounded to the nearest whole point: 13.6 + 0.5 = 14.1, shown as "14 pt".
  colored_text(std::to_string(static_cast<int>(app.floating_panel_font_size + 0.5f)) + " pt", col(palette::PINK),
               text.monospace);
  ImGui::Separator();
  if (outlined(ImGui::Button("Reset Interface Size"))) app.set_interface_zoom_factor(1.0f);
  if (outlined(ImGui::Button("Reset Floating Window Font"))) app.set_floating_panel_font_size(14.0f);
  // Only this reset returns true and closes the menu; the two single resets leave it open.
  if (outlined(ImGui::Button("Reset All UI Sizing"))) {
    app.set_interface_zoom_factor(1.0f);
    app.set_floating_panel_font_size(14.0f);
    return true;
  }
  return false;
}

bool windows_menu(QuibApp& app, ViewContext& view) {
  if (outlined(ImGui::Button("Window Picker  Alt+M"))) {
    app.open_window_picker();
    return true;
  }
  ImGui::Separator();
  bool chosen = false;
  show_window_buttons(app, view, chosen);
  return chosen;
}

bool image_menu(QuibApp& app, ViewContext& view) {
  if (!outlined(ImGui::Button("Load Image"))) return false;
  if (view.dialogs != nullptr && dialogs_available(*view.dialogs, app.status)) {
    const FileFilter filters[] = {image_file_filter()};
    if (std::optional<std::filesystem::path> path = view.dialogs->pick_file("Load Image", filters, app.open_dialog_dir()))
      app.load_source_path(*path, "Loaded");
  }
  // The menu closes after the button is pressed, whether or not dialogs were available or a file
  // was picked.
  return true;
}

bool profile_menu(QuibApp& app, ViewContext& view) {
  if (outlined(ImGui::Button("Load Profile"))) {
    if (view.dialogs != nullptr) load_profile_command(app, *view.dialogs);
    return true;
  }
  if (outlined(ImGui::Button("Save Profile"))) {
    if (view.dialogs != nullptr) save_profile_command(app, *view.dialogs);
    return true;
  }
  if (outlined(ImGui::Button("Reset To Defaults  Alt+R"))) {
    app.reset_to_defaults();
    return true;
  }
  return false;
}

}  // namespace

float show_top_panel(QuibApp& app, ViewContext& view) {
  const ImGuiViewport* main = ImGui::GetMainViewport();
  ImFont* title = view.fonts.get({FontFamily::Proportional, TITLE_POINTS});
  // The title font's size plus the frame padding above and below, so a framed button in the bar
  // fits.
  const float height = title->FontSize + ImGui::GetStyle().FramePadding.y * 2.0f;
  PanelScope panel("top_bar", main->Pos, ImVec2(main->Size.x, height), col(palette::PANEL), ImVec2(0, 0));

  ImGui::PushFont(title);
  colored_text("quib", col(palette::CYAN));
  ImGui::SameLine(0.0f, 0.0f);
  colored_text("Solvanta", col(palette::PINK));
  ImGui::PopFont();

  ImFont* mono = view.fonts.get({FontFamily::Monospace, MAIN_MONO_POINTS});
  const float row_centre = height * 0.5f;
  // Puts the cursor so an item of the given height is centred on the bar: bar 40, item 20 gives y
  // = 10.
  const auto centred = [&](float item_height) { ImGui::SetCursorPosY(row_centre - item_height * 0.5f); };
  ImGui::SameLine();
  // A chip is the monospace font size plus twice its 3-point vertical padding.
  centred(mono->FontSize + pts(6.0f));
  color_chip(app.profile().label, col(palette::CYAN), mono);
  ImGui::SameLine();
  centred(mono->FontSize + pts(6.0f));
  color_chip(conversion_mode_label(app.settings.mode), col(palette::PINK), mono);
  ImGui::SameLine(0.0f, pts(12.0f));

  const float font = app.floating_panel_font_size;
  const auto next_menu = [&] {
    ImGui::SameLine();
    centred(ImGui::GetFrameHeight());
  };
  // next_menu only centres the menus after the first, so the first is centred here.
  centred(ImGui::GetFrameHeight());
  menu_button("Image", view, font, [&](const TextStyle&) { return image_menu(app, view); });
  next_menu();
  menu_button("Save", view, font, [&](const TextStyle&) { return save_menu_contents(app, view); });
  next_menu();
  menu_button("Profile", view, font, [&](const TextStyle&) { return profile_menu(app, view); });
  next_menu();
  menu_button("View", view, font, [&](const TextStyle& text) { return view_menu(app, text); });
  next_menu();
  menu_button("Windows", view, font, [&](const TextStyle&) { return windows_menu(app, view); });
  return height;
}

}  // namespace quib
