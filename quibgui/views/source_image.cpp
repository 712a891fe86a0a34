/*
 * Draws the loaded source image at the current zoom, turns mouse input over it into colour picks
 * or selection drags, and draws the selection on top. An invisible button covering the image turns
 * hovering and clicks into one item. The mouse position is mapped once per frame to image
 * coordinates, and both the pick path and the drag path use that position. It dereferences
 * source_size and source_texture without checking them, so both must be set before it is called.
 */
#include <algorithm>
#include <array>

#include <imgui.h>

#include "quibapp/shell/source_pointer.h"
#include "quibgui/views/app_frame.h"
#include "quibgui/views/theme.h"

namespace quib {

namespace {

// (122, 162, 247) at alpha 20, in premultiplied form.
constexpr ImU32 SELECTION_TINT_PREMULTIPLIED = IM_COL32(122, 162, 247, 20);

// Image-pixel corners are turned into screen coordinates by scaling with pixel_size and adding
// origin. Clipping to the image rectangle cuts off whatever part of the outline and handles falls
// past the image's edges.
void draw_selection_overlay(const RectF& selection, ImVec2 origin, float pixel_size, ImVec2 clip_max,
                            ImDrawCallback premultiplied_blend) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushClipRect(origin, clip_max, true);
  const ImVec2 a(origin.x + selection.min.x * pixel_size, origin.y + selection.min.y * pixel_size);
  const ImVec2 b(origin.x + selection.max.x * pixel_size, origin.y + selection.max.y * pixel_size);
  if (premultiplied_blend != nullptr) {
    // A premultiplied tint adds its colour to the image under it: the region lightens towards blue.
    draw->AddCallback(premultiplied_blend, nullptr);
    draw->AddRectFilled(a, b, SELECTION_TINT_PREMULTIPLIED);
    draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
  } else {
    // Straight alpha only: a light blue veil stands in for the tint.
    draw->AddRectFilled(a, b, IM_COL32(122, 162, 247, 48));
  }
  // The outline is drawn one screen unit outside the filled area on every side.
  draw->AddRect(ImVec2(a.x - 1.0f, a.y - 1.0f), ImVec2(b.x + 1.0f, b.y + 1.0f), col(palette::CYAN), 0.0f, 0,
                pts(2.0f));
  const float mid_x = (a.x + b.x) * 0.5f;
  const float mid_y = (a.y + b.y) * 0.5f;
  // Eight handles: the four corners first, then the midpoints of the top, bottom, left and right
  // edges.
  const std::array<ImVec2, 8> handles{{a, {b.x, a.y}, {a.x, b.y}, b, {mid_x, a.y}, {mid_x, b.y}, {a.x, mid_y}, {b.x, mid_y}}};
  const float half = pts(4.0f);
  for (const ImVec2& h : handles) {
    const ImVec2 lo(h.x - half, h.y - half);
    const ImVec2 hi(h.x + half, h.y + half);
    draw->AddRectFilled(lo, hi, col(palette::CYAN), pts(2.0f));
    // A thin black ring half a unit outside each handle keeps it visible against cyan or light
    // parts of the image.
    draw->AddRect(ImVec2(lo.x - 0.5f, lo.y - 0.5f), ImVec2(hi.x + 0.5f, hi.y + 0.5f), IM_COL32(0, 0, 0, 255),
                  pts(2.0f), 0, 1.0f);
  }
  draw->PopClipRect();
}

}  // namespace

void show_source_image(QuibApp& app, ViewContext& view, ImVec2 area) {
  const std::uint64_t width = app.source_size->width;
  const std::uint64_t height = app.source_size->height;
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  if (app.fit_pending) {
    // The fit zoom is the smaller of the two area-to-image ratios, clamped to 0.1..8. For example,
    // an 800 by 600 area and a 1600 by 600 image at scale 1 give min(0.5, 1.0) = 0.5.
    app.source_zoom = std::clamp(std::min(area.x / pts(w), area.y / pts(h)), 0.1f, 8.0f);
    app.fit_pending = false;
  }
  // Points per image pixel on screen.
  const float pixel_size = pts(app.source_zoom);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 size(w * pixel_size, h * pixel_size);
  const ImVec2 image_max(origin.x + size.x, origin.y + size.y);
  if (view.textures != nullptr)
    ImGui::GetWindowDrawList()->AddImage(view.textures->texture_for(*app.source_texture), origin, image_max);
  // Each side is at least 1, so an image scaled below a point still yields an item to hover and
  // click.
  ImGui::InvisibleButton("source_image", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)),
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  // Hover still reads true while another item holds the mouse as the active item.
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);

  if (ImGui::IsMousePosValid()) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const Vec2f p = source_pos_to_image_pos(width, height, {mouse.x, mouse.y}, {origin.x, origin.y}, pixel_size);
    bool handled = false;
    // Pick mode comes first: a left click samples the colour and a right click cancels the pick.
    // Either one sets handled, so the same click does not also start a selection drag.
    if (app.pick_target != PickTarget::None && hovered) {
      // The toolkit has no crosshair cursor; the platform shows it.
      view.crosshair_cursor = true;
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        app.sample_source_color(p);
        handled = true;
      } else if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        app.cancel_source_color_pick();
        handled = true;
      }
    }
    if (!handled) {
      // A drag starts only on a left click over the image while no drag is in progress, and
      // start_selection_drag chooses its kind from p. A Create drag begins as a zero-size
      // rectangle at p.
      if (app.drag.kind == DragKind::None && hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        app.drag = start_selection_drag(app.selection, p, app.source_zoom);
        if (app.drag.kind == DragKind::Create) app.selection = RectF{p, p};
      }
      // Updates go on while the button is held, even after the pointer leaves the image, because
      // hover is not checked here. drag_selection receives the image's width and height.
      if (app.drag.kind != DragKind::None && ImGui::IsMouseDown(ImGuiMouseButton_Left))
        app.selection = drag_selection(app.drag, p, width, height);
      if (app.drag.kind != DragKind::None && ImGui::IsMouseReleased(ImGuiMouseButton_Left)) app.finish_selection_drag();
    }
  }
  // The overlay is drawn whenever a selection exists, including while no drag is in progress.
  if (app.selection) draw_selection_overlay(*app.selection, origin, pixel_size, image_max, view.premultiplied_blend);
}

}  // namespace quib
