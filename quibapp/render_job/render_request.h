#pragma once
// What the UI hands the render worker for one job and what it gets back. Requests carry a full copy
// of the settings and shares of the large read-only buffers; results carry the finished grid and
// rasters.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quibcore/fonts/font_bank.h"
#include "quibcore/model/conversion_settings.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/model/preview_grid.h"
#include "quibcore/util/rgba_image.h"

namespace quib {

// 8-bit RGBA, row-major, no padding, shared read-only between the threads.
using SharedRgba = std::shared_ptr<const PixelBytes>;

// Half-open rectangle in source pixels: columns x0..x1-1, rows y0..y1-1.
struct PixelRect {
  std::uint64_t x0 = 0;
  std::uint64_t y0 = 0;
  std::uint64_t x1 = 0;
  std::uint64_t y1 = 0;

  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct RenderRequest {
  std::optional<PixelRect> selection;  // absent: the whole image
  std::string label;
  ConversionSettings settings;
  OutputProfile profile;
  SharedRgba source_rgba;
  // A caller that needs its decoded pixels no longer (the command line) hands them over here and
  // leaves source_rgba empty: the pre-render may then work in them instead of a full-size copy.
  PixelBytes owned_source_rgba;
  std::uint64_t job_id = 0;
  SharedFontBank custom_font;  // null: the built-in banks
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

struct RenderJobResult {
  std::optional<PixelRect> selection;
  std::string label;
  PreviewGrid grid;
  RgbaImage preview_image;
  SharedRgba prepared_rgba;  // the whole pre-rendered image, width x height x 4 bytes
  std::uint64_t job_id = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

}  // namespace quib
