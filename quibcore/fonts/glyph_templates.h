#pragma once
// Glyph coverage templates: per glyph, the lit fraction of each sub-block of a grid laid over the
// 8x16 cell, row-major. The converter compares these with image content.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "quibcore/fonts/font_bank.h"

namespace quib {

template <std::size_t Values>
using GlyphTemplateTable = std::array<std::array<float, Values>, FONT_GLYPH_COUNT>;

// The templates of all 256 codes of one bank on the 2x2, 4x4 and 4x8 grids, indexed by code.
struct GlyphTemplates {
  GlyphTemplateTable<4> quad{};
  GlyphTemplateTable<16> grid16{};
  GlyphTemplateTable<32> grid32{};
};

// Fills `out` (cols * rows values) with the template of `code` on a cols x rows grid. A sub-block
// that receives no pixel (a grid finer than the cell) stays 0.
void fill_glyph_template(const FontBank& bank, std::uint8_t code, std::size_t cols, std::size_t rows,
                         std::span<float> out);

// The template of one glyph on a Cols x Rows grid: compute_glyph_template<2, 2>, <4, 4> or <4, 8>.
template <std::size_t Cols, std::size_t Rows>
std::array<float, Cols * Rows> compute_glyph_template(const FontBank& bank, std::uint8_t code) {
  std::array<float, Cols * Rows> values{};
  fill_glyph_template(bank, code, Cols, Rows, values);
  return values;
}

GlyphTemplates build_glyph_templates(const FontBank& bank);

// Built once, on first call, from the CP437 and the built-in Mode 4 bank.
const GlyphTemplates& cp437_glyph_templates();
const GlyphTemplates& xbin_custom_glyph_templates();

// The CP437 template of `code` on any cols x rows grid (tabulated for 2x2, 4x4 and 4x8).
std::vector<float> glyph_template_values_for_font(std::uint8_t code, std::size_t cols, std::size_t rows);

// The 16-value (rows 4) or 32-value (rows 8) template of `code` from the given tables; empty for
// any other rows.
std::vector<float> glyph_template_values_from_templates(std::uint8_t code, std::size_t rows,
                                                        const GlyphTemplateTable<16>& grid16,
                                                        const GlyphTemplateTable<32>& grid32);

}  // namespace quib
