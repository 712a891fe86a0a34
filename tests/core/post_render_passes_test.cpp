/*
 * Table-driven tests of the post-render passes: gating, clutter cull, background flatten, colour
 * boundary cleanup, overshade reducer, half-block continuity, black outline and contrast push.
 * Each PassCase runs on a copy of its grid. expect_pass_result then compares every cell with the
 * original, or with the cell's entry in `changed`, and checks that colours still match the
 * indices. around_centre builds 3x3 grids whose neighbours are addressed by SLOT, which follows
 * neighbor_positions order, so the tie cases can control which neighbour is met first.
 */
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "post_render_grid_fixture.h"

namespace quib {
namespace {

using namespace post_render_test;

// A grid, the settings, and the cells expected to change; every other cell must stay as it was.
struct PassCase {
  std::string name;
  PreviewGrid grid;
  ConversionSettings settings;
  std::vector<Placed> changed;
  std::uint8_t color_mode = COLOR_MODE_ICE;
};

void expect_pass_result(const PassCase& c) {
  SCOPED_TRACE(c.name);
  // The pass works on a copy, so c.grid stays the reference for cells expected to be unchanged.
  PreviewGrid grid = c.grid;
  run(grid, c.settings, c.color_mode);
  const Palette& palette = palette_for_profile(c.color_mode);
  for (std::uint64_t y = 0; y < grid.height; ++y) {
    for (std::uint64_t x = 0; x < grid.width; ++x) {
      Look expected = look_at(c.grid, x, y);
      // If a cell is listed more than once, its last changed entry sets the expected look.
      for (const Placed& p : c.changed) {
        if (p.x == x && p.y == y) {
          expected = p.look;
        }
      }
      const Look got = look_at(grid, x, y);
      EXPECT_EQ(got, expected) << "cell (" << x << ", " << y << ") is " << int(got.code) << "/" << int(got.fg)
                               << "/" << int(got.bg);
      // Colours always follow the indices.
      PreviewCell synced = grid.cells[y * grid.width + x];
      sync_preview_cell_colors(synced, palette);
      EXPECT_EQ(synced, grid.cells[y * grid.width + x]);
    }
  }
}

void expect_pass_results(std::span<const PassCase> cases) {
  for (const PassCase& c : cases) {
    expect_pass_result(c);
  }
}

// Neighbour slots of the centre of a 3x3 grid, in neighbor_positions order.
constexpr std::uint64_t SLOT[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};

PreviewGrid around_centre(Look base, Look centre, std::initializer_list<std::pair<int, Look>> slots) {
  // grid_of places the centre, then each (slot, look) pair overwrites one neighbour and resyncs
  // its colours.
  PreviewGrid grid = grid_of(3, 3, base, {{1, 1, centre}});
  for (const auto& [slot, look] : slots) {
    PreviewCell& c = grid.cells[SLOT[slot][1] * 3 + SLOT[slot][0]];
    c.code = look.code;
    c.fg_index = look.fg;
    c.bg_index = look.bg;
    sync_preview_cell_colors(c, palette_for_profile(COLOR_MODE_ICE));
  }
  return grid;
}

// Four looks that differ in glyph and colours, used as distinct patterns.
constexpr Look A{0xB1, 7, 1};
constexpr Look B{0xDB, 4, 0};
constexpr Look C{0xB0, 2, 1};
constexpr Look D{0xB2, 3, 0};

TEST(PostRenderGateTest, NothingRunsWithoutAStrengthOrWhenDisabled) {
  // Focus boost with no pass strength, and a strength with post-render disabled, must each leave
  // the lone centre cell as it is.
  const PreviewGrid lone = grid_of(3, 3, A, {{1, 1, B}});
  ConversionSettings focus_only = one_pass(&PostRenderSettings::focus_boost, 1.0f);
  ConversionSettings disabled = one_pass(&PostRenderSettings::clutter_cull, 1.0f);
  disabled.post_render.enabled = false;
  for (const ConversionSettings& settings : {focus_only, disabled}) {
    PreviewGrid grid = lone;
    run(grid, settings);
    EXPECT_EQ(grid.cells, lone.cells);
  }
  PreviewGrid empty;
  empty.width = 4;
  empty.height = 4;  // inconsistent on purpose: no cells at all
  // A grid that claims 4x4 but has no cells must come back still empty.
  run(empty, one_pass(&PostRenderSettings::clutter_cull, 1.0f));
  EXPECT_TRUE(empty.cells.empty());
}

TEST(PostRenderGateTest, GridsWhoseCellsDoNotMatchTheirSizeAreLeftAlone) {
  ConversionSettings settings = one_pass(&PostRenderSettings::clutter_cull, 1.0f);
  settings.post_render.background_flatten = 1.0f;
  settings.post_render.contrast_push = 1.0f;
  PreviewGrid short_grid = grid_of(3, 3, A, {{1, 1, B}});
  short_grid.cells.resize(5);  // the lone centre cell is the last one stored
  PreviewGrid wrapping = grid_of(3, 3, A, {{1, 1, B}});
  wrapping.width = std::uint64_t{1} << 63;  // width * height wraps around to 0
  wrapping.height = 2;
  // Both grids must come through unchanged even with three passes at full strength.
  for (const PreviewGrid& original : {short_grid, wrapping}) {
    PreviewGrid grid = original;
    run(grid, settings);
    EXPECT_EQ(grid.cells, original.cells);
  }
}

TEST(PostRenderGateTest, BrightBackgroundsFollowTheOutput) {
  // Of these cases, only (0, 0, false) and (3, 3, false) deny bright backgrounds; setting the
  // third argument turns the (0, 0) case to true.
  EXPECT_FALSE(post_render_allows_bright_backgrounds(0, 0, false));
  EXPECT_TRUE(post_render_allows_bright_backgrounds(0, 0, true));
  EXPECT_TRUE(post_render_allows_bright_backgrounds(1, 0, false));
  EXPECT_TRUE(post_render_allows_bright_backgrounds(2, 0, false));
  EXPECT_TRUE(post_render_allows_bright_backgrounds(0, 2, false));
  EXPECT_FALSE(post_render_allows_bright_backgrounds(3, 3, false));
}

TEST(ClutterCullTest, Cases) {
  const auto cull = [](float focus = 0.0f) {
    return one_pass(&PostRenderSettings::clutter_cull, 1.0f, focus);
  };
  // Around the centre, C fills slots 0-2, A fills slots 3-5 and D fills slots 6-7, so C and A tie
  // at three and C is met first. Cell (1, 2) sees A, B, A, A and D, which gives it three A
  // neighbours.
  const PreviewGrid weak_majority =
      around_centre(A, B, {{0, C}, {1, C}, {2, C}, {3, A}, {4, A}, {5, A}, {6, D}, {7, D}});
  // In the tie cases, four slots hold one look and the other four the base, so the look in slot 0
  // wins. The strength cases reuse the 0.3238 visiting bound and the 7x7 centre boundary from the
  // geometry tests.
  const PassCase cases[] = {
      {"lone cell in a uniform area", grid_of(3, 3, A, {{1, 1, B}}), cull(), {{1, 1, A}}},
      {"own pattern twice is not isolated", grid_of(3, 3, A, {{1, 1, B}, {0, 0, B}, {1, 0, B}}), cull(), {}},
      {"tie goes to the first neighbour met",
       around_centre(A, B, {{0, C}, {1, C}, {2, C}, {3, C}}),
       cull(),
       {{1, 1, C}}},
      {"tie goes to the first neighbour met, mirrored",
       around_centre(C, B, {{0, A}, {1, A}, {2, A}, {3, A}}),
       cull(),
       {{1, 1, A}}},
      // Three agreeing neighbours suffice at full weight; (1, 2) joins its three A neighbours too.
      {"three agree at full weight", weak_majority, cull(), {{1, 1, C}, {1, 2, A}}},
      // The centre under full focus weighs 0.121: it needs four.
      {"focus region needs four", weak_majority, cull(1.0f), {{1, 2, A}}},
      {"strength below the visiting bound",
       grid_of(3, 3, A, {{1, 1, B}}),
       one_pass(&PostRenderSettings::clutter_cull, 0.3237f),
       {}},
      {"strength just above the visiting bound",
       grid_of(3, 3, A, {{1, 1, B}}),
       one_pass(&PostRenderSettings::clutter_cull, 0.3239f),
       {{1, 1, A}}},
      {"centre at full focus, full strength", grid_of(5, 5, A, {{2, 2, B}}), cull(1.0f), {{2, 2, A}}},
      {"centre at full focus, strength 0.99",
       grid_of(5, 5, A, {{2, 2, B}}),
       one_pass(&PostRenderSettings::clutter_cull, 0.99f, 1.0f),
       {}},
  };
  expect_pass_results(cases);
}

TEST(BackgroundFlattenTest, Cases) {
  // Flattening only changes backgrounds. A space changes with four agreeing neighbours but not
  // with three, and its foreground drops to 0. A glyph needs six and keeps its foreground.
  const auto flatten = one_pass(&PostRenderSettings::background_flatten, 1.0f);
  constexpr Look base{0xB1, 7, 6};
  constexpr Look bg2{0xB1, 7, 2};
  constexpr Look bg4{0xB1, 7, 4};
  const Look space{0x20, 3, 5};
  const Look shade{0xB1, 7, 5};
  // Y at (1, 1) flattens to 3 from six neighbours; X at (2, 1) sees five 3s in the snapshot, and
  // only Y's new background would make it six.
  const PreviewGrid chain = [] {
    PreviewGrid g = grid_of(4, 3, Look{0xB1, 7, 3});
    for (auto [x, y, bg] : {std::tuple{1, 1, 5}, {2, 1, 7}, {2, 2, 7}, {3, 2, 7}}) {
      g.cells[y * 4 + x].bg_index = static_cast<std::uint8_t>(bg);
      sync_preview_cell_colors(g.cells[y * 4 + x], palette_for_profile(COLOR_MODE_ICE));
    }
    return g;
  }();
  // In the first case three bg 2 neighbours face five of the base bg 6, so the space takes 6. In
  // the glyph cases the agreeing neighbours are the bg 2 slots not overwritten: five, then six.
  const PassCase cases[] = {
      {"space takes the majority and loses its foreground",
       around_centre(base, space, {{0, bg2}, {1, bg2}, {2, bg2}}),
       flatten,
       {{1, 1, {0x20, 0, 6}}}},
      {"space with only three agreeing",
       around_centre(base, space, {{0, bg2}, {1, bg2}, {2, bg2}, {6, bg4}, {7, bg4}}),
       flatten,
       {}},
      {"tie goes to the first neighbour met",
       around_centre(base, space, {{0, bg2}, {1, bg2}, {2, bg2}, {3, bg2}}),
       flatten,
       {{1, 1, {0x20, 0, 2}}}},
      {"glyph with five agreeing", around_centre(bg2, shade, {{5, base}, {6, base}, {7, base}}), flatten, {}},
      {"glyph with six agreeing keeps its foreground",
       around_centre(bg2, shade, {{6, base}, {7, base}}),
       flatten,
       {{1, 1, {0xB1, 7, 2}}}},
      {"changes do not cascade within the pass", chain, flatten, {{1, 1, {0xB1, 7, 3}}}},
  };
  expect_pass_results(cases);
}

TEST(ColorBoundaryCleanupTest, Cases) {
  const auto boundary = one_pass(&PostRenderSettings::color_boundary_cleanup, 1.0f);
  // row(l, m, r) is a 3x1 grid and column(t, m, b) a 1x3 one, so the middle cell is the only one
  // with two opposite neighbours.
  const auto row = [](Look l, Look m, Look r) { return grid_of(3, 1, l, {{1, 0, m}, {2, 0, r}}); };
  const auto column = [](Look t, Look m, Look b) { return grid_of(1, 3, t, {{0, 1, m}, {0, 2, b}}); };
  // Corners differ from each other so that only the centre is bridged.
  const auto cross = [](Look left, Look right, Look up, Look down) {
    return grid_of(3, 3, Look{0xB1, 11, 12},
                   {{2, 0, {0xB1, 13, 14}},
                    {0, 2, {0xB1, 13, 14}},
                    {0, 1, left},
                    {2, 1, right},
                    {1, 0, up},
                    {1, 2, down},
                    {1, 1, {0xB1, 3, 4}}});
  };
  // The middle keeps its glyph and takes the colours its two opposite neighbours share, as long as
  // the glyphs are compatible. A space and a shade are not compatible, while equal glyphs are, and
  // so is a full block beside a full block. Where both pairs agree, the row's colours win; the
  // column is used only when left and right differ (1/2 against 1/8).
  const PassCase cases[] = {
      {"left and right agree",
       row({0xB1, 1, 2}, {0xB2, 3, 4}, {0xB0, 1, 2}),
       boundary,
       {{1, 0, {0xB2, 1, 2}}}},
      {"a space beside a shade is not compatible",
       row({0x20, 0, 2}, {0xB1, 3, 4}, {0x20, 0, 2}),
       boundary,
       {}},
      {"equal glyphs are compatible",
       row({0x20, 0, 2}, {0x20, 0, 4}, {0x20, 0, 2}),
       boundary,
       {{1, 0, {0x20, 0, 2}}}},
      {"full block beside a full block",
       row({0xDB, 5, 0}, {0xDB, 6, 0}, {0xB1, 5, 0}),
       boundary,
       {{1, 0, {0xDB, 5, 0}}}},
      {"above and below agree",
       column({0xB1, 1, 2}, {0xDF, 3, 4}, {0xB0, 1, 2}),
       boundary,
       {{0, 1, {0xDF, 1, 2}}}},
      {"the row wins over the column",
       cross({0xB1, 1, 2}, {0xB1, 1, 2}, {0xB1, 5, 6}, {0xB1, 5, 6}),
       boundary,
       {{1, 1, {0xB1, 1, 2}}}},
      {"the column when the row disagrees",
       cross({0xB1, 1, 2}, {0xB1, 1, 8}, {0xB1, 5, 6}, {0xB1, 5, 6}),
       boundary,
       {{1, 1, {0xB1, 5, 6}}}},
  };
  expect_pass_results(cases);
}

TEST(OvershadeReducerTest, Cases) {
  const auto reducer = one_pass(&PostRenderSettings::overshade_reducer, 1.0f);
  constexpr Look base{0xDD, 7, 2};
  constexpr Look centre{0xB1, 7, 1};
  // The shade centre, pair 7/1, takes a glyph that three neighbours show in the same pair. Full
  // blocks, 0xB2 and spaces count here, the half block 0xDC does not, and block B in slot 0 is of
  // another pair. A 0xDD centre stays as it is even among full blocks of its own pair.
  const PassCase cases[] = {
      {"three full blocks of the same pair",
       around_centre(base, centre, {{0, B}, {1, {0xDB, 7, 1}}, {2, {0xDB, 7, 1}}, {3, {0xDB, 7, 1}}}),
       reducer,
       {{1, 1, {0xDB, 7, 1}}}},
      {"half blocks are not taken",
       around_centre(base, centre, {{0, {0xDC, 7, 1}}, {1, {0xDC, 7, 1}}, {2, {0xDC, 7, 1}}}),
       reducer,
       {}},
      {"another pair does not count",
       around_centre(base, centre, {{0, {0xDB, 7, 3}}, {1, {0xDB, 7, 3}}, {2, {0xDB, 7, 3}}}),
       reducer,
       {}},
      {"tie goes to the first glyph met",
       around_centre(base, centre,
                     {{0, {0xB2, 7, 1}},
                      {1, {0xB2, 7, 1}},
                      {2, {0xB2, 7, 1}},
                      {3, {0x20, 7, 1}},
                      {4, {0x20, 7, 1}},
                      {5, {0x20, 7, 1}}}),
       reducer,
       {{1, 1, {0xB2, 7, 1}}}},
      {"only shade cells change", grid_of(3, 3, {0xDB, 7, 1}, {{1, 1, {0xDD, 7, 1}}}), reducer, {}},
  };
  expect_pass_results(cases);
}

TEST(HalfblockContinuityTest, Cases) {
  const auto continuity = one_pass(&PostRenderSettings::halfblock_continuity, 1.0f);
  // Every cell is fg 4 on bg 1; mid_bg changes only the middle's background, which gives it a
  // different pair.
  const auto row = [](std::uint8_t l, std::uint8_t m, std::uint8_t r, std::uint8_t mid_bg = 1) {
    return grid_of(3, 1, {l, 4, 1}, {{1, 0, {m, 4, mid_bg}}, {2, 0, {r, 4, 1}}});
  };
  // A lower half 0xDC between two upper halves 0xDF of its pair becomes 0xDF. Left and right
  // halves, 0xDD and 0xDE, are only compared with the cells above and below.
  const PassCase cases[] = {
      {"lower half between upper halves", row(0xDF, 0xDC, 0xDF), continuity, {{1, 0, {0xDF, 4, 1}}}},
      {"first column has no left neighbour", row(0xDC, 0xDF, 0xDF), continuity, {}},
      {"neighbours of another pair", row(0xDF, 0xDC, 0xDF, 2), continuity, {}},
      {"neighbours that are not half blocks", row(0xB1, 0xDC, 0xB1), continuity, {}},
      {"left half looks above and below, not sideways", row(0xDE, 0xDD, 0xDE), continuity, {}},
      {"left half between right halves in a column",
       grid_of(1, 3, {0xDE, 4, 1}, {{0, 1, {0xDD, 4, 1}}}),
       continuity,
       {{0, 1, {0xDE, 4, 1}}}},
  };
  expect_pass_results(cases);
}

TEST(BlackOutlineTest, Cases) {
  const auto outline = [](float focus = 0.0f, float bias = 0.82f) {
    ConversionSettings s = one_pass(&PostRenderSettings::black_outline_strength, 1.0f, focus);
    s.render_style.black_separator_bias = bias;
    return s;
  };
  constexpr Look dark_space{0x20, 0, 0};
  constexpr Look white_space{0x20, 0, 15};
  constexpr Look bright_on_blue{0xB1, 15, 1};
  // with_contrasting(n) turns the first n neighbour slots from white spaces into black spaces and
  // leaves the rest white.
  const auto with_contrasting = [&](int n) {
    PreviewGrid g = around_centre(white_space, bright_on_blue, {});
    for (int i = 0; i < n; ++i) {
      PreviewCell& c = g.cells[SLOT[i][1] * 3 + SLOT[i][0]];
      c.bg_index = 0;
      sync_preview_cell_colors(c, palette_for_profile(COLOR_MODE_ICE));
    }
    return g;
  };
  const Look separated{0xB1, 15, 0};
  // A glyph on a non-black background gets background 0 once enough neighbours contrast with it.
  // That takes three at the default bias 0.82 without focus, four under full focus, and three
  // again with bias 2.0. Spaces count by their background and glyphs by their foreground.
  const PassCase cases[] = {
      {"glyph among dark spaces",
       grid_of(3, 3, dark_space, {{1, 1, bright_on_blue}}),
       outline(),
       {{1, 1, separated}}},
      {"background already black", grid_of(3, 3, dark_space, {{1, 1, separated}}), outline(), {}},
      {"full blocks are left alone", grid_of(3, 3, dark_space, {{1, 1, {0xDB, 15, 4}}}), outline(), {}},
      {"spaces show their background", grid_of(3, 3, white_space, {{1, 1, bright_on_blue}}), outline(), {}},
      {"glyph neighbours show their foreground",
       grid_of(3, 3, {0xB1, 0, 15}, {{1, 1, bright_on_blue}}),
       outline(),
       {{1, 1, separated}}},
      {"low luma difference does not count",
       grid_of(3, 3, {0x20, 0, 3}, {{1, 1, {0xB1, 7, 1}}}),
       outline(),
       {}},
      {"two contrasting neighbours", with_contrasting(2), outline(), {}},
      {"three contrasting neighbours", with_contrasting(3), outline(), {{1, 1, separated}}},
      {"three are too few in the focus region", with_contrasting(3), outline(1.0f), {}},
      {"a strong separator bias lowers the need again",
       with_contrasting(3),
       outline(1.0f, 2.0f),
       {{1, 1, separated}}},
      {"four suffice in the focus region", with_contrasting(4), outline(1.0f), {{1, 1, separated}}},
  };
  expect_pass_results(cases);
}

TEST(ContrastPushTest, Cases) {
  const auto push = [](float focus = 0.0f, bool ice = true) {
    ConversionSettings s = one_pass(&PostRenderSettings::contrast_push, 1.0f, focus);
    s.use_ice = ice;
    return s;
  };
  constexpr Look dark_space{0x20, 0, 0};
  const auto centre = [&](Look look, std::uint8_t mode = COLOR_MODE_ICE) {
    return grid_of(3, 3, dark_space, {{1, 1, look}}, mode);
  };
  // Each grid has dark spaces around the given centre look. A fifth field gives the colour mode
  // used to build, run and check the grid. In DOS_BLINK output with use_ice off, the expected
  // result is the same twin pair as with iCE, 12 on 1.
  const PassCase cases[] = {
      // Red on light blue: the bright twin 12 and the dark twin 1 raise the luma gap by 63, above
      // truncate(0.55 * 42 + 26) = 49.
      {"twins on the 16-colour palette", centre({0xB1, 4, 9}), push(), {{1, 1, {0xB1, 12, 1}}}},
      // At the centre under full focus the weight is 0.9075: the gain must reach 64.
      {"focus region asks for a larger gain", centre({0xB1, 4, 9}), push(1.0f), {}},
      {"yellow on blue gains only 38", centre({0xB1, 14, 1}), push(), {}},
      {"brightest colour moves to white", centre({0xB1, 11, 0}), push(), {{1, 1, {0xB1, 15, 0}}}},
      {"full blocks are pushed too", centre({0xDB, 4, 0}), push(), {{1, 1, {0xDB, 12, 0}}}},
      {"restricted output",
       centre({0xB1, 4, 9}, COLOR_MODE_DOS_BLINK),
       push(0.0f, false),
       {{1, 1, {0xB1, 12, 1}}},
       COLOR_MODE_DOS_BLINK},
      // The twin steps apply to any palette of 16 or more entries, also the 256-colour one.
      {"twins on the 256-colour palette",
       centre({0xB1, 4, 9}, COLOR_MODE_ANSI_256),
       push(),
       {{1, 1, {0xB1, 12, 1}}},
       COLOR_MODE_ANSI_256},
      // Searched brighter foreground (white) with the background 200 - 8.
      {"256 colours: searched foreground",
       centre({0xB1, 100, 200}, COLOR_MODE_ANSI_256),
       push(),
       {{1, 1, {0xB1, 15, 200}}},
       COLOR_MODE_ANSI_256},
      {"256 colours: searched both ways",
       centre({0xB1, 60, 30}, COLOR_MODE_ANSI_256),
       push(),
       {{1, 1, {0xB1, 15, 22}}},
       COLOR_MODE_ANSI_256},
      {"256 colours: no better pair",
       centre({0xB1, 17, 180}, COLOR_MODE_ANSI_256),
       push(),
       {},
       COLOR_MODE_ANSI_256},
  };
  expect_pass_results(cases);
}

}  // namespace
}  // namespace quib
