#include <benchmark/benchmark.h>

#include "quibcore/fonts/glyph_templates.h"
#include "quibcore/fonts/protected_font.h"

namespace quib {
namespace {

// Mode 4 with a loaded bank builds its tables once per conversion.
void BM_BuildGlyphTemplates(benchmark::State& state) {
  const FontBank& bank = xbin_custom_font_8x16();
  for (auto _ : state) {
    GlyphTemplates templates = build_glyph_templates(bank);
    benchmark::DoNotOptimize(templates);
  }
}
BENCHMARK(BM_BuildGlyphTemplates);

// Ramp scoring asks for untabulated grids glyph by glyph.
void BM_TemplateOnUntabulatedGrid(benchmark::State& state) {
  const auto cols = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto values = glyph_template_values_for_font(0xB1, cols, cols);
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_TemplateOnUntabulatedGrid)->Arg(3)->Arg(8);

}  // namespace
}  // namespace quib
