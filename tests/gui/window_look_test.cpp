// How the window looks, read from the draw lists of real frames: the theme's fills and outlines by
// state and the wrapping footers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imgui_harness.h"
#include "quibapp/shell/quib_app.h"
#include "quibgui/views/theme.h"
#include "quibgui/views/widgets.h"
#include "tests/app/shell_test_support.h"

namespace quib {
namespace {

using testing::ImGuiHarness;

// Colours of the theme, matched exactly against each vertex colour in a frame's draw list.
constexpr ImU32 SELECTION_FILL = IM_COL32(102, 58, 132, 255);
constexpr ImU32 EXTREME_BG = IM_COL32(13, 18, 35, 255);
constexpr ImU32 HOVER_CYAN = IM_COL32(96, 225, 255, 255);
constexpr ImU32 PRESS_PINK = IM_COL32(255, 108, 177, 255);
constexpr ImU32 OPEN_GREEN = IM_COL32(132, 255, 146, 255);

// Vertices of `color` inside `area` in a draw list.
int vertices_of(const ImDrawList* list, ImU32 color, ImRect area = ImRect(-1e9f, -1e9f, 1e9f, 1e9f)) {
  int n = 0;
  // Only exact colour matches count, and only vertices inside `area`; the default area is large
  // enough to count the whole list.
  for (const ImDrawVert& v : list->VtxBuffer) n += v.col == color && area.Contains(v.pos) ? 1 : 0;
  return n;
}

// A window of widgets alone; remembers each item's frame.
struct WidgetBench {
  template <class Body>
  void frame(Body body) {
    ui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(600, 400));
      ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
      body();
      // The window's draw list is taken before End and read after the frame returns, which holds
      // only while the harness keeps its context.
      list = ImGui::GetWindowDrawList();
      ImGui::End();
    });
  }
  ImGuiHarness ui;
  const ImDrawList* list = nullptr;
};

TEST(WindowLook, ChosenEntriesUseTheSelectionFillAlsoUnderThePointer) {
  WidgetBench bench;
  ImRect chosen, other;
  const auto body = [&] {
    choice_selectable("Mode 1", true, ImGui::CalcTextSize("Mode 1"));
    // The last item's navigation rectangle is taken as the entry's frame for the colour counts.
    chosen = ImGui::GetCurrentContext()->LastItemData.NavRect;
    choice_selectable("Mode 2", false, ImGui::CalcTextSize("Mode 2"));
    other = ImGui::GetCurrentContext()->LastItemData.NavRect;
  };
  bench.frame(body);
  EXPECT_GT(vertices_of(bench.list, SELECTION_FILL, chosen), 0);
  // The two entries' rectangles touch; look well inside the second.
  other.Expand(-2.0f);
  EXPECT_EQ(vertices_of(bench.list, SELECTION_FILL, other), 0) << "an entry not chosen is not filled";
  bench.ui.mouse_move(chosen.GetCenter());
  // The hover state shows up only in the frame after the pointer moved, so the second frame's draw
  // list is the one checked.
  bench.frame(body);
  bench.frame(body);
  EXPECT_GT(vertices_of(bench.list, SELECTION_FILL, chosen), 0);
  EXPECT_GT(vertices_of(bench.list, HOVER_CYAN, chosen), 0) << "the hovered outline";
}

TEST(WindowLook, TextAndDragFieldsSitOnTheExtremeBackgroundInEveryState) {
  WidgetBench bench;
  int value = 5;
  ImRect field;
  const auto body = [&] {
    // Lives from here to the end of the lambda, so it covers the drag field drawn next.
    const FieldColors colors;
    outlined(ImGui::DragInt("##v", &value, 1.0f, 0, 10));
    field = ImGui::GetCurrentContext()->LastItemData.NavRect;
  };
  bench.frame(body);
  EXPECT_GT(vertices_of(bench.list, EXTREME_BG, field), 0);
  bench.ui.mouse_move(field.GetCenter());
  bench.frame(body);
  bench.frame(body);
  EXPECT_GT(vertices_of(bench.list, EXTREME_BG, field), 0) << "hovered";
  EXPECT_GT(vertices_of(bench.list, HOVER_CYAN, field), 0);
  // With the pointer held down over the field, the press outline must replace the hover outline
  // and leave the dark fill in place.
  bench.ui.mouse_button(true);
  bench.frame(body);
  bench.frame(body);
  EXPECT_GT(vertices_of(bench.list, EXTREME_BG, field), 0) << "pressed";
  EXPECT_GT(vertices_of(bench.list, PRESS_PINK, field), 0);
  EXPECT_EQ(vertices_of(bench.list, HOVER_CYAN, field), 0) << "pressed wins over hovered";
}

TEST(WindowLook, OutlinesFollowTheState) {
  WidgetBench bench;
  ImRect button, combo;
  bool checked = false;
  ImRect box;
  const auto body = [&] {
    outlined(ImGui::Button("Fit"));
    button = ImGui::GetCurrentContext()->LastItemData.NavRect;
    outlined_checkbox("Auto rows", &checked);
    // The item rectangle covers both the box and the label; the square below keeps just the box,
    // which is one frame height wide.
    box = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    ImGui::SetNextItemWidth(200.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (outlined_combo("Detection", "Sobel")) {
      choice_selectable("Sobel", true);
      ImGui::EndCombo();
    }
    // The combo's rectangle is built from the cursor taken before it and its set width, because
    // once the combo is open the last item is an entry inside it.
    combo = ImRect(at, ImVec2(at.x + 200.0f, at.y + ImGui::GetFrameHeight()));
  };
  bench.frame(body);
  // With no pointer over anything, none of the three state colours may appear anywhere in the
  // list.
  for (const ImU32 c : {HOVER_CYAN, PRESS_PINK, OPEN_GREEN})
    EXPECT_EQ(vertices_of(bench.list, c), 0) << "nothing at rest";

  bench.ui.mouse_move(button.GetCenter());
  bench.frame(body);
  bench.frame(body);
  EXPECT_GT(vertices_of(bench.list, HOVER_CYAN, button), 0);
  bench.ui.mouse_button(true);
  bench.frame(body);
  EXPECT_GT(vertices_of(bench.list, PRESS_PINK, button), 0);
  bench.ui.mouse_button(false);

  // The check box is outlined around its box, not its label.
  bench.ui.mouse_move(ImVec2(box.Max.x - 4.0f, box.GetCenter().y));
  bench.frame(body);
  bench.frame(body);
  // The box with the outline's anti-aliased fringe.
  const ImRect square(ImVec2(box.Min.x - 2.0f, box.Min.y - 2.0f),
                      ImVec2(box.Min.x + ImGui::GetFrameHeight() + 2.0f, box.Max.y + 2.0f));
  EXPECT_GT(vertices_of(bench.list, HOVER_CYAN, square), 0);
  // Every hover-cyan vertex lies in the square, so no part of the outline runs around the label.
  EXPECT_EQ(vertices_of(bench.list, HOVER_CYAN), vertices_of(bench.list, HOVER_CYAN, square));

  bench.ui.mouse_move(combo.GetCenter());
  bench.frame(body);
  // A click and release on the combo opens it; two more frames let the open state reach the drawn
  // outline.
  bench.ui.mouse_button(true);
  bench.frame(body);
  bench.ui.mouse_button(false);
  bench.frame(body);
  bench.frame(body);
  EXPECT_GT(vertices_of(bench.list, OPEN_GREEN, combo), 0) << "an open combo is outlined green";
}

TEST(WindowLook, TheThemeMatchesTheTable) {
  ImGuiHarness ui;
  ui.frame([] {});
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec4 text = style.Colors[ImGuiCol_Text];
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(text), IM_COL32(235, 241, 255, 255));
  // The grab keeps the foreground stroke while dragged.
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_SliderGrabActive]), IM_COL32(235, 241, 255, 255));
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_TextSelectedBg]), SELECTION_FILL);
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_ScrollbarBg]), EXTREME_BG);
}

TEST(WrappedRow, ItemsMoveToANewLineRatherThanRunPastTheEdge) {
  const struct {
    std::vector<float> widths;
    float available;
    std::vector<int> lines;
  } cases[] = {
      {{100, 50, 80}, 1000, {0, 0, 0}},
      {{100, 50, 80}, 100 + 10 + 50, {0, 0, 1}},       // exactly fits two
      {{100, 50, 80}, 100 + 10 + 49, {0, 1, 1}},       // 50 + 10 + 80 fits the second line
      {{300, 50}, 100, {0, 1}},                         // a too-wide first item keeps its line
      {{40, 40, 40, 40}, 40, {0, 1, 2, 3}},
      {{}, 100, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapped_row_lines(c.widths, 10.0f, c.available), c.lines);
}

TEST(PaneFooters, ANarrowWindowWrapsThePreviewFooterInsteadOfRunningPastThePane) {
  ImGuiHarness ui(ImVec2(1000, 800));
  QuibApp app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()});
  // Two frames, so the panes have been laid out once before their sizes are read.
  ui.app_frame(app);
  ui.app_frame(app);
  ImGuiWindow* pane = nullptr;
  // Child windows are named after their parent, so the preview pane is found by part of its name;
  // if several match, the last one wins.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string(w->Name).find("/preview_pane_") != std::string::npos) pane = w;
  ASSERT_NE(pane, nullptr);
  // "iCE ANSI | Mode 1 | 4x8 block / 2x2 sampling", "16-color iCE" and "Grid 80x25" do not fit on
  // one line of a pane about 480 points wide; each of them does.
  EXPECT_LE(pane->ContentSize.x, pane->Size.x - pane->WindowPadding.x * 2.0f + 1.0f);
  ImFont* mono = ui.fonts.get({FontFamily::Monospace, MAIN_MONO_POINTS});
  const std::vector<RowText> footer = {{"iCE ANSI | Mode 1 | 4x8 block / 2x2 sampling", 0}, {"16-color iCE", 0}, {"Grid 80x25", 0}};
  // At the pane's width the footer needs more height than at 2000 points, where it all fits on one
  // line, so it has wrapped.
  EXPECT_GT(wrapped_row_height(footer, mono, pane->Size.x), wrapped_row_height(footer, mono, 2000.0f));
}

}  // namespace
}  // namespace quib
