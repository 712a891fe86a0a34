// A whole render job whose settings come from a fuzzed profile document and whose image is a small
// fuzzed RGBA buffer, followed by every writer on the finished grid.
// Input layout:
//   byte 0, 1   width and height (1..24 each)
//   byte 2      output profile index (above 5 reads as 5, like a stored index)
//   byte 3      flags: bit 0 a selection from bytes 4..7, bit 1 a custom font bank made from the
//               pixels, bit 2 the settings taken as stored (no profile mirroring, no Mode 4 lock)
//   byte 4..7   selection corners x0, x1, y0, y1 (reduced into the image)
//   then width * height * 4 RGBA bytes, then the profile document.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "quibcore/color/palette.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/model/output_target.h"
#include "quibcore/prerender/row_bands.h"
#include "quibapp/export/ansi16_writer.h"
#include "quibapp/export/ansi256_writer.h"
#include "quibapp/export/bin_writer.h"
#include "quibapp/export/png_export.h"
#include "quibapp/export/preview_raster.h"
#include "quibapp/export/xbin_writer.h"
#include "quibapp/image/image_decoders.h"
#include "quibapp/render_job/render_job.h"
#include "quibapp/settings_files/profile_file.h"
#include "quibapp/settings_json/app_profile.h"

namespace {

// Sides come from one byte each, as 1 + byte % 24, so the pixels take at most 24 x 24 x 4 = 2304
// bytes.
constexpr std::size_t kMaxSide = 24;
// Bytes 0..7 form the header, so the pixels begin at offset 8.
constexpr std::size_t kHeaderBytes = 8;

// These bits are read from header byte 3, and each one is tested on its own.
constexpr std::uint8_t kFlagSelection = 0x01;
constexpr std::uint8_t kFlagCustomFont = 0x02;
constexpr std::uint8_t kFlagRawSettings = 0x04;

// A half-open rectangle inside width x height from two corner bytes per axis; never empty.
quib::PixelRect selection_from(const std::uint8_t* corners, std::uint64_t width, std::uint64_t height) {
  auto axis = [](std::uint8_t a, std::uint8_t b, std::uint64_t size) {
    // Each corner is reduced into the axis and the two are swapped into order. Then hi + 1 makes
    // the range half-open and at least one pixel long. For example, a = 9, b = 3, size 5 gives lo
    // 4, hi 3, swapped to [3, 5).
    std::uint64_t lo = a % size;
    std::uint64_t hi = b % size;
    if (lo > hi) std::swap(lo, hi);
    return std::pair{lo, hi + 1};
  };
  const auto [x0, x1] = axis(corners[0], corners[1], width);
  const auto [y0, y1] = axis(corners[2], corners[3], height);
  return {x0, y0, x1, y1};
}

// The pixels repeated to fill a 4096-byte bank, so the font is as fuzzed as the image.
quib::SharedFontBank font_from(std::span<const std::uint8_t> bytes) {
  auto bank = std::make_shared<quib::FontBank>();
  // The source holds at least 4 bytes, since both sides are at least 1, so the modulo never
  // divides by zero.
  for (std::size_t i = 0; i < bank->size(); ++i) (*bank)[i] = bytes[i % bytes.size()];
  return bank;
}

void check_grid(const quib::PreviewGrid& grid, const quib::ConversionSettings& settings,
                const quib::OutputProfile& profile, std::uint64_t width, std::uint64_t height) {
  // The expected size is taken from the converted area, which is the selection when there is one.
  const quib::GridSize size = quib::output_grid_size(settings, width, height);
  QUIB_FUZZ_REQUIRE(grid.width == size.columns && grid.height == size.rows, "the grid has the output size");
  QUIB_FUZZ_REQUIRE(grid.width >= 1 && grid.width <= 500 && grid.height >= 1 && grid.height <= 500,
                    "the grid stays within 500 x 500 cells");
  QUIB_FUZZ_REQUIRE(grid.cells.size() == grid.width * grid.height, "one cell per grid position");
  // mode4 must be set exactly when the mode is XbinFont.
  QUIB_FUZZ_REQUIRE(grid.mode4 == (settings.mode == quib::ConversionMode::XbinFont), "mode4 flag follows the mode");
  const quib::Palette& palette = quib::palette_for_profile(profile.color_mode);
  // Every cell's two indices must fit the profile's palette, and its colours must be the palette
  // entries at those indices.
  for (const quib::PreviewCell& cell : grid.cells) {
    QUIB_FUZZ_REQUIRE(cell.fg_index < palette.size() && cell.bg_index < palette.size(),
                      "cell indices lie in the profile's palette");
    QUIB_FUZZ_REQUIRE(cell.fg == quib::rgba_bytes(palette[cell.fg_index]) &&
                          cell.bg == quib::rgba_bytes(palette[cell.bg_index]),
                      "cell colours are the palette colours of their indices");
  }
}

void check_writers(const quib::RenderJobResult& result, const quib::OutputProfile& profile) {
  const quib::PreviewGrid& grid = result.grid;
  const std::size_t cell_count = grid.cells.size();

  const quib::Result<std::vector<std::uint8_t>> ansi16 = quib::ansi16_file_bytes(grid);
  // ANSI 16 must write at least one glyph byte per cell for grids up to 80 columns, and must
  // return exactly the width error for wider grids.
  if (grid.width <= quib::ANSI16_MAX_COLUMNS) {
    QUIB_FUZZ_REQUIRE(ansi16 && ansi16.value().size() >= cell_count, "ANSI 16 writes every cell");
  } else {
    QUIB_FUZZ_REQUIRE(!ansi16 && ansi16.error() == quib::ANSI16_WIDTH_ERROR, "ANSI 16 refuses wide grids");
  }
  QUIB_FUZZ_REQUIRE(quib::ansi256_file_bytes(grid).size() >= cell_count, "ANSI 256 writes every cell");
  // BIN has no header, so its size is exactly two bytes per cell.
  QUIB_FUZZ_REQUIRE(quib::bin_file_bytes(grid).size() == cell_count * 2, "BIN is two bytes per cell");

  const quib::Result<quib::XbinFile> xbin = quib::xbin_file_bytes(grid, profile.color_mode);
  // Because the grid was already held to 500 x 500 cells, XBIN is expected to succeed.
  QUIB_FUZZ_REQUIRE(xbin, "a grid of at most 500 x 500 cells fits XBIN");
  QUIB_FUZZ_REQUIRE(xbin.value().bytes.size() >= quib::XBIN_HEADER_BYTES + cell_count * 2,
                    "XBIN holds the header and every cell");

  const quib::RgbaImage& image = result.preview_image;
  QUIB_FUZZ_REQUIRE(image.width == grid.width * quib::CELL_PIXEL_WIDTH &&
                        image.height == grid.height * quib::CELL_PIXEL_HEIGHT &&
                        image.rgba.size() == image.byte_count(),
                    "the preview raster is 8 x 16 pixels per cell");
  // Encoding the preview raster to PNG and decoding it must give back the same size and bytes.
  const quib::Result<std::vector<std::uint8_t>> png = quib::encode_png(image);
  QUIB_FUZZ_REQUIRE(png, "the preview raster encodes as PNG");
  const quib::Result<quib::RgbaImage> back = quib::decode_png(png.value());
  QUIB_FUZZ_REQUIRE(back && back.value().width == image.width && back.value().height == image.height &&
                        back.value().rgba == image.rgba,
                    "the PNG reads back as the preview raster");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Inputs shorter than the header are skipped before any byte is read.
  if (size < kHeaderBytes) return 0;
  const std::uint64_t width = 1 + data[0] % kMaxSide;
  const std::uint64_t height = 1 + data[1] % kMaxSide;
  const std::uint8_t flags = data[3];
  const std::size_t byte_count = width * height * 4;
  // Inputs without the full pixel block are skipped, and whatever follows the pixels is taken as
  // the profile document.
  if (size < kHeaderBytes + byte_count) return 0;
  const std::span<const std::uint8_t> rgba(data + kHeaderBytes, byte_count);
  const std::string_view text(reinterpret_cast<const char*>(data + kHeaderBytes + byte_count),
                              size - kHeaderBytes - byte_count);

  quib::Result<quib::AppProfile> document = quib::app_profile_from_json(text);
  // A document that does not parse ends the run quietly, since only accepted settings are worth
  // rendering.
  if (!document) return 0;
  // The profile index comes from byte 2 rather than the document, so the index is fuzzed on its
  // own.
  document.value().selected_profile = data[2];

  // Rows of the pre-render filters on one worker: the fuzzer measures the work, not thread start-up.
  static const bool single_worker = (quib::set_prerender_worker_count(1), true);
  (void)single_worker;

  quib::RenderRequest request;
  // Raw mode takes the stored settings and clamps byte 2 to the last profile. Otherwise the index
  // and settings come from apply_profile.
  if (flags & kFlagRawSettings) {
    request.settings = document.value().settings;
    request.profile = quib::current_profile(std::min<std::size_t>(data[2], quib::OUTPUT_PROFILE_COUNT - 1));
  } else {
    const quib::AppliedProfile applied = quib::apply_profile(document.value());
    request.settings = applied.settings;
    request.profile = quib::current_profile(applied.profile_index);
  }
  request.label = "fuzz";
  // The job gets its own shared copy of the pixels, so it does not point into the fuzzer's buffer.
  request.source_rgba = std::make_shared<const quib::PixelBytes>(rgba.begin(), rgba.end());
  request.width = width;
  request.height = height;
  if (flags & kFlagSelection) request.selection = selection_from(data + 4, width, height);
  // The font is built from the same pixels as the image.
  if (flags & kFlagCustomFont) request.custom_font = font_from(rgba);

  // These copies are taken before the request is moved into the job, because the checks below need
  // them.
  const quib::ConversionSettings settings = request.settings;
  const quib::OutputProfile profile = request.profile;
  const std::optional<quib::PixelRect> selection = request.selection;
  const std::optional<quib::RenderJobResult> result =
      quib::run_render_job(std::move(request), [](const std::string&) { return true; }, {.convert = {.threads = 1}});
  QUIB_FUZZ_REQUIRE(result.has_value(), "a job nobody stops finishes");
  QUIB_FUZZ_REQUIRE(result->prepared_rgba && result->prepared_rgba->size() == byte_count,
                    "the prepared image has the source's size");

  // The grid is checked against the converted area. For example, a selection with x0 3 and x1 5
  // converts 2 columns.
  const std::uint64_t converted_width = selection ? selection->x1 - selection->x0 : width;
  const std::uint64_t converted_height = selection ? selection->y1 - selection->y0 : height;
  check_grid(result->grid, settings, profile, converted_width, converted_height);
  // Every writer runs on the finished grid, along with the PNG round trip of the preview.
  check_writers(*result, profile);
  return 0;
}
