/*
 * Tests run_render_job, which pre-renders the whole source image, crops the result to the
 * selection if there is one, and converts it into a preview grid. It can also draw that grid as an
 * image, and it reports a progress message before each of its two stages. Each expected result is
 * rebuilt from the same library steps, so the job is checked directly against them. A progress
 * callback that returns false stops the job with no result. Missing or short pixel buffers give
 * the placeholder grid, and crop_rgba and selected_rgba are tested on their own.
 */
#include "quibapp/render_job/render_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quibcore/convert/converter.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/prerender/preprocess.h"
#include "quibapp/export/preview_raster.h"

namespace quib {
namespace {

using Bytes = PixelBytes;

// Stripes and a diagonal, so a few pixels more or less of blur around a crop change cells.
Bytes striped_rgba(std::uint64_t width, std::uint64_t height) {
  // Red switches between 230 and 20 every 3 columns and every 5 rows, green is a ramp, blue is 255
  // only where x equals y, and alpha is always opaque.
  Bytes rgba;
  rgba.reserve(width * height * 4);
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x) {
      const bool stripe = (x / 3 + y / 5) % 2 == 0;
      rgba.push_back(stripe ? 230 : 20);
      rgba.push_back(static_cast<std::uint8_t>((x * 7 + y * 3) % 256));
      rgba.push_back(x == y ? 255 : 60);
      rgba.push_back(255);
    }
  }
  return rgba;
}

RenderRequest request_for(const Bytes& rgba, std::uint64_t width, std::uint64_t height) {
  RenderRequest request;
  request.label = "Loaded cat.png (40x30)";
  // Ten columns and a box blur of 0.6; the tests assert that this blur really changes the
  // fixture's pixels.
  request.settings = settings_for_profile();
  request.settings.columns = 10;
  request.settings.pre_render_effects.box_blur = 0.6f;
  request.profile = current_profile(PROFILE_ICE_ANSI);
  request.source_rgba = std::make_shared<const Bytes>(rgba);
  // The label, job id and size must all come back unchanged in the result.
  request.job_id = 7;
  request.width = width;
  request.height = height;
  return request;
}

std::optional<RenderJobResult> run_collecting(const RenderRequest& request,
                                              std::vector<std::string>& messages) {
  // The callback always returns true, so the job runs to the end.
  return run_render_job(request, [&](const std::string& message) {
    messages.push_back(message);
    return true;
  });
}

void expect_same_grid(const PreviewGrid& actual, const PreviewGrid& expected) {
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  EXPECT_EQ(actual.mode4, expected.mode4);
  // Cells are compared inside EXPECT_TRUE, so a mismatch reports only false.
  EXPECT_TRUE(actual.cells == expected.cells);
}

TEST(RenderJob, ReportsBothStagesThenEchoesTheRequest) {
  const Bytes rgba = striped_rgba(40, 30);
  std::vector<std::string> messages;
  const auto result = run_collecting(request_for(rgba, 40, 30), messages);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Loaded cat.png (40x30): applying pre-render colors and effects...",
                          "Loaded cat.png (40x30): building ANSI preview...",
                      }));
  EXPECT_EQ(result->label, "Loaded cat.png (40x30)");
  EXPECT_EQ(result->job_id, 7u);
  EXPECT_EQ(result->width, 40u);
  EXPECT_EQ(result->height, 30u);
  EXPECT_FALSE(result->selection.has_value());
}

TEST(RenderJob, ConvertsThePreRenderedImageAndDrawsItsGrid) {
  const Bytes rgba = striped_rgba(40, 30);
  const RenderRequest request = request_for(rgba, 40, 30);
  std::vector<std::string> messages;
  const auto result = run_collecting(request, messages);
  ASSERT_TRUE(result.has_value());

  // The expected prepared image is built by the same pre-render step the job uses, from the same
  // settings.
  const Bytes prepared = preprocess_source_rgba(40, 30, rgba, request.settings);
  ASSERT_NE(prepared, rgba) << "the fixture must be changed by the pre-render stage";
  ASSERT_NE(result->prepared_rgba, nullptr);
  EXPECT_EQ(*result->prepared_rgba, prepared);
  const PreviewGrid expected =
      render_preview_from_rgba(request.profile, request.settings, 40, 30, prepared, request.custom_font);
  expect_same_grid(result->grid, expected);
  // 10 is the column count set in request_for.
  EXPECT_EQ(result->grid.width, 10u);
  const RgbaImage drawn = preview_to_color_image(result->grid);
  EXPECT_EQ(result->preview_image.width, drawn.width);
  EXPECT_EQ(result->preview_image.height, drawn.height);
  EXPECT_EQ(result->preview_image.rgba, drawn.rgba);
}

TEST(RenderJob, PreRendersTheWholeImageBeforeCroppingToTheSelection) {
  const Bytes rgba = striped_rgba(40, 30);
  RenderRequest request = request_for(rgba, 40, 30);
  // Rect {5, 4, 29, 20} is 24 wide and 16 high, the size handed to the expected conversion below.
  const PixelRect rect{5, 4, 29, 20};
  request.selection = rect;
  std::vector<std::string> messages;
  const auto result = run_collecting(request, messages);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->selection, rect);

  // The prepared image stays whole; only the conversion sees the crop.
  const Bytes prepared = preprocess_source_rgba(40, 30, rgba, request.settings);
  EXPECT_EQ(*result->prepared_rgba, prepared);
  const Bytes crop_of_prepared = crop_rgba(prepared, 40, rect);
  const PreviewGrid expected =
      render_preview_from_rgba(request.profile, request.settings, 24, 16, crop_of_prepared, nullptr);
  expect_same_grid(result->grid, expected);

  // Pre-rendering only the crop would lose the pixels the filters see around it.
  const Bytes crop_of_source = crop_rgba(rgba, 40, rect);
  const PreviewGrid wrong =
      render_preview_from_rgba(request.profile, request.settings, 24, 16,
                               preprocess_source_rgba(24, 16, crop_of_source, request.settings), nullptr);
  EXPECT_FALSE(wrong.cells == result->grid.cells) << "the fixture must tell the two orders apart";
}

TEST(RenderJob, OnePixelSelectionInTheBottomRightCorner) {
  const Bytes rgba = striped_rgba(40, 30);
  RenderRequest request = request_for(rgba, 40, 30);
  // The rect {39, 29, 40, 30} is the last pixel of a 40x30 image, which is the last 4 bytes of the
  // prepared buffer.
  request.selection = PixelRect{39, 29, 40, 30};
  std::vector<std::string> messages;
  const auto result = run_collecting(request, messages);
  ASSERT_TRUE(result.has_value());

  const Bytes prepared = preprocess_source_rgba(40, 30, rgba, request.settings);
  const Bytes last_pixel(prepared.end() - 4, prepared.end());
  expect_same_grid(result->grid,
                   render_preview_from_rgba(request.profile, request.settings, 1, 1, last_pixel, nullptr));
  EXPECT_EQ(result->grid.width, 10u) << "a 4-byte image converts; it is not the placeholder";
}

TEST(RenderJob, WholeImageSelectionConvertsLikeNoSelection) {
  const Bytes rgba = striped_rgba(40, 30);
  RenderRequest request = request_for(rgba, 40, 30);
  std::vector<std::string> messages;
  const auto unselected = run_collecting(request, messages);
  request.selection = PixelRect{0, 0, 40, 30};
  const auto selected = run_collecting(request, messages);
  ASSERT_TRUE(unselected.has_value() && selected.has_value());
  expect_same_grid(selected->grid, unselected->grid);
  EXPECT_EQ(selected->selection, request.selection) << "the selection is still echoed";
}

TEST(RenderJob, LeavesThePreviewRasterOutWhenNotAskedToDrawIt) {
  const Bytes rgba = striped_rgba(40, 30);
  const RenderRequest request = request_for(rgba, 40, 30);
  std::vector<std::string> messages;
  const auto drawn = run_collecting(request, messages);
  // Passing false in the options skips drawing, while the grid and prepared pixels stay as they
  // were.
  const auto undrawn = run_render_job(request, [](const std::string&) { return true; },
                                      RenderJobOptions{ConvertOptions{1}, false});
  ASSERT_TRUE(drawn.has_value() && undrawn.has_value());
  expect_same_grid(undrawn->grid, drawn->grid);
  EXPECT_EQ(*undrawn->prepared_rgba, *drawn->prepared_rgba);
  EXPECT_FALSE(drawn->preview_image.rgba.empty());
  EXPECT_TRUE(undrawn->preview_image.rgba.empty());
  EXPECT_EQ(undrawn->preview_image.width, 0u);
}

TEST(RenderJob, StopsWhenNobodyListens) {
  const Bytes rgba = striped_rgba(8, 8);
  // With stop_at 0 the first callback returns false, and with 1 the second does. Either way the
  // job makes exactly stop_at + 1 calls and returns nothing, so it stops right after the call that
  // refused.
  for (int stop_at : {0, 1}) {
    int calls = 0;
    const auto result =
        run_render_job(request_for(rgba, 8, 8), [&](const std::string&) { return calls++ < stop_at; });
    EXPECT_FALSE(result.has_value()) << "stop at message " << stop_at;
    EXPECT_EQ(calls, stop_at + 1);
  }
}

TEST(RenderJob, HandedOverPixelsConvertLikeSharedOnes) {
  // The command line hands its decoded pixels over; the job may pre-render them in place.
  const Bytes rgba = striped_rgba(40, 30);
  for (const bool outline_only : {true, false}) {
    RenderRequest shared = request_for(rgba, 40, 30);
    // With the blur at 0, only the other pre-render effects can change the pixels; the assertion
    // below requires that they do.
    if (outline_only) shared.settings.pre_render_effects.box_blur = 0.0f;
    shared.selection = PixelRect{3, 2, 37, 29};
    RenderRequest handed = shared;
    // The handed request carries its pixels in owned_source_rgba instead of the shared pointer;
    // its prepared image, grid and messages must match the shared run.
    handed.source_rgba = nullptr;
    handed.owned_source_rgba = rgba;
    std::vector<std::string> shared_messages, handed_messages;
    const auto from_shared = run_collecting(shared, shared_messages);
    const auto from_handed = run_collecting(handed, handed_messages);
    ASSERT_TRUE(from_shared.has_value() && from_handed.has_value());
    ASSERT_NE(*from_shared->prepared_rgba, rgba) << "the outline must change the fixture";
    EXPECT_EQ(*from_handed->prepared_rgba, *from_shared->prepared_rgba) << outline_only;
    expect_same_grid(from_handed->grid, from_shared->grid);
    EXPECT_EQ(handed_messages, shared_messages);
  }
}

TEST(RenderJob, MissingOrShortPixelsGiveThePlaceholder) {
  const Bytes rgba = striped_rgba(8, 8);
  RenderRequest missing = request_for(rgba, 8, 8);
  missing.source_rgba = nullptr;
  // One byte short of 8*8*4 = 256.
  RenderRequest short_buffer = request_for(Bytes(rgba.begin(), rgba.end() - 1), 8, 8);
  for (const RenderRequest& request : {missing, short_buffer}) {
    std::vector<std::string> messages;
    const auto result = run_collecting(request, messages);
    ASSERT_TRUE(result.has_value());
    expect_same_grid(result->grid, mock_preview(request.profile));
    // Both stages are still reported even though the grid is the placeholder.
    EXPECT_EQ(messages.size(), 2u);
  }
}

TEST(CropRgba, CopiesTheRowsOfTheRectangle) {
  // 3 x 2 image whose pixel (x, y) holds bytes 10y + x in every channel.
  Bytes rgba;
  for (std::uint8_t y = 0; y < 2; ++y) {
    // Each pixel's four bytes hold 10y + x, so row 0 holds 0, 1, 2 and row 1 holds 10, 11, 12.
    for (std::uint8_t x = 0; x < 3; ++x) rgba.insert(rgba.end(), 4, static_cast<std::uint8_t>(10 * y + x));
  }
  // The rect spans x 1 to 3 and y 0 to 2, which takes columns 1 and 2 of both rows: 1, 2, 11 and
  // 12, each four times.
  const Bytes crop = crop_rgba(rgba, 3, PixelRect{1, 0, 3, 2});
  const Bytes expected{1, 1, 1, 1, 2, 2, 2, 2, 11, 11, 11, 11, 12, 12, 12, 12};
  EXPECT_EQ(crop, expected);
  // Only one row of 12 bytes is given for a two-row rect, and the crop comes back just as short.
  EXPECT_EQ(crop_rgba(Bytes(rgba.begin(), rgba.begin() + 12), 3, PixelRect{0, 0, 3, 2}).size(), 12u)
      << "a short buffer gives a short crop";
}

TEST(SelectedRgba, SharesTheImageWhenTheRectangleCoversItAndCopiesOtherwise) {
  const Bytes rgba = striped_rgba(6, 5);
  struct Case {
    PixelRect rect;
    bool shares;
  };
  // Only the rect covering all 6x5 pixels shares; dropping a row or a column from any side forces
  // a copy.
  const Case cases[] = {
      {{0, 0, 6, 5}, true},
      {{0, 0, 6, 4}, false},
      {{1, 0, 6, 5}, false},
      {{0, 1, 6, 5}, false},
      {{0, 0, 5, 5}, false},
      {{2, 1, 3, 2}, false},
  };
  for (const Case& c : cases) {
    Bytes storage;
    const std::span<const std::uint8_t> pixels = selected_rgba(rgba, 6, 5, c.rect, storage);
    const Bytes crop = crop_rgba(rgba, 6, c.rect);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), crop.begin(), crop.end()))
        << c.rect.x0 << "," << c.rect.y0 << "," << c.rect.x1 << "," << c.rect.y1;
    // Sharing means the span points into the source and storage stays empty; copying fills storage
    // instead.
    EXPECT_EQ(pixels.data() == rgba.data(), c.shares);
    EXPECT_EQ(storage.empty(), c.shares);
  }
}

}  // namespace
}  // namespace quib
