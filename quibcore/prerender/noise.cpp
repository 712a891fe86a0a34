#include "quibcore/prerender/noise.h"

#include "quibcore/prerender/row_bands.h"

namespace quib {

float pseudo_noise_2d(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 374761393u + y * 668265263u + seed * 362437u;
  h ^= h >> 13;
  h *= 1274126177u;
  return static_cast<float>((h & 0xFFFFu) ^ (h >> 16)) / 65535.0f;
}

void apply_noise(PixelBuffer& pixels, int w, int h, bool film_grain, float amount) {
  for_each_band(h, 8, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const auto uy = static_cast<std::uint32_t>(y);
      for (int x = 0; x < w; ++x) {
        const auto ux = static_cast<std::uint32_t>(x);
        Rgbf& p = pixels[static_cast<std::size_t>(y) * w + x];
        if (film_grain) {
          const float a = amount * 0.12f;
          const float d = (2.0f * pseudo_noise_2d(ux, uy, 17) - 1.0f) * a;
          p = {clamp01(p.r + d), clamp01(p.g + d), clamp01(p.b + d)};
        } else {
          const float a = amount * 0.18f;
          p = {clamp01(p.r + (2.0f * pseudo_noise_2d(ux, uy, 11) - 1.0f) * a),
               clamp01(p.g + (2.0f * pseudo_noise_2d(ux, uy, 23) - 1.0f) * a),
               clamp01(p.b + (2.0f * pseudo_noise_2d(ux, uy, 37) - 1.0f) * a)};
        }
      }
    }
  });
}

}  // namespace quib
