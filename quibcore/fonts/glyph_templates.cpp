/*
 * Computes coverage templates. Each of a glyph's 128 pixels is binned into a cols x rows grid, and
 * each sub-block's lit count is divided by its pixel count. build_glyph_templates does this for
 * all 256 codes on three grids, and the result is cached in function-local statics, one for the
 * CP437 bank and one for the Mode 4 bank. glyph_template_values_for_font reads the CP437 cache for
 * the tabulated grids and computes any other grid on demand.
 */
#include "quibcore/fonts/glyph_templates.h"

#include <cassert>

#include "quibcore/fonts/cp437_font.h"
#include "quibcore/fonts/protected_font.h"

namespace quib {
namespace {

constexpr std::size_t CELL_WIDTH = 8;

template <std::size_t Values>
std::vector<float> as_vector(const std::array<float, Values>& values) {
  return std::vector<float>(values.begin(), values.end());
}

}  // namespace

void fill_glyph_template(const FontBank& bank, std::uint8_t code, std::size_t cols, std::size_t rows,
                         std::span<float> out) {
  assert(out.size() == cols * rows && "one value per sub-block");
  // The fixed grids count on the stack; only unusually fine grids need the heap.
  constexpr std::size_t SMALL_GRID = 64;
  // One buffer holds two halves of out.size() counters each: pixel totals first, lit counts after.
  // 64 sub-blocks cover the 2x2, 4x4 and 4x8 grids (4, 16 and 32 values).
  std::array<unsigned, 2 * SMALL_GRID> small{};
  std::vector<unsigned> large;
  std::span<unsigned> counts(small);
  if (out.size() > SMALL_GRID) {
    large.assign(2 * out.size(), 0);
    counts = large;
  }
  const std::span<unsigned> total = counts.first(out.size());
  const std::span<unsigned> lit = counts.subspan(out.size(), out.size());
  const std::size_t base = std::size_t{code} * FONT_GLYPH_HEIGHT;
  // The !out.empty() test skips all binning when cols or rows is 0; otherwise index 0 would be
  // used on an empty total span.
  for (std::size_t y = 0; y < FONT_GLYPH_HEIGHT && !out.empty(); ++y) {
    const unsigned row_bits = bank[base + y];
    // Integer scaling maps a pixel row to a grid row. With rows 8, pixel rows 0 and 1 fall in grid
    // row 0 and pixel row 15 in grid row 7. With more than 16 rows, some grid rows get no pixel at
    // all.
    const std::size_t grid_row = y * rows / FONT_GLYPH_HEIGHT;
    for (std::size_t x = 0; x < CELL_WIDTH; ++x) {
      // Columns are mapped the same way and the index is row-major. With cols 4, pixel column 5
      // maps to 5 * 4 / 8 = 2.
      const std::size_t index = grid_row * cols + x * cols / CELL_WIDTH;
      ++total[index];
      // Bit 7 is the leftmost pixel, so x = 0 tests 0x80.
      if ((row_bits & (0x80u >> x)) != 0) {
        ++lit[index];
      }
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Example: on the 4x4 grid each sub-block gets 2 x 4 = 8 pixels, and 6 lit pixels give 0.75.
    out[i] = total[i] > 0 ? static_cast<float>(lit[i]) / static_cast<float>(total[i]) : 0.0f;
  }
}

GlyphTemplates build_glyph_templates(const FontBank& bank) {
  GlyphTemplates templates;
  for (std::size_t code = 0; code < FONT_GLYPH_COUNT; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    fill_glyph_template(bank, c, 2, 2, templates.quad[code]);
    fill_glyph_template(bank, c, 4, 4, templates.grid16[code]);
    fill_glyph_template(bank, c, 4, 8, templates.grid32[code]);
  }
  return templates;
}

const GlyphTemplates& cp437_glyph_templates() {
  static const GlyphTemplates templates = build_glyph_templates(cp437_font_8x16());
  return templates;
}

const GlyphTemplates& xbin_custom_glyph_templates() {
  static const GlyphTemplates templates = build_glyph_templates(xbin_custom_font_8x16());
  return templates;
}

// Only these three grid sizes come from the cache; any other size decodes the CP437 bank again on
// each call.
std::vector<float> glyph_template_values_for_font(std::uint8_t code, std::size_t cols, std::size_t rows) {
  if (cols == 2 && rows == 2) {
    return as_vector(cp437_glyph_templates().quad[code]);
  }
  if (cols == 4 && rows == 4) {
    return as_vector(cp437_glyph_templates().grid16[code]);
  }
  if (cols == 4 && rows == 8) {
    return as_vector(cp437_glyph_templates().grid32[code]);
  }
  std::vector<float> values(cols * rows, 0.0f);
  fill_glyph_template(cp437_font_8x16(), code, cols, rows, values);
  return values;
}

std::vector<float> glyph_template_values_from_templates(std::uint8_t code, std::size_t rows,
                                                        const GlyphTemplateTable<16>& grid16,
                                                        const GlyphTemplateTable<32>& grid32) {
  // Only the row count is tested, since each table fixes its column count (4x4 and 4x8).
  if (rows == 4) {
    return as_vector(grid16[code]);
  }
  if (rows == 8) {
    return as_vector(grid32[code]);
  }
  return {};
}

}  // namespace quib
