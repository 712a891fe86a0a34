/*
 * Adds deterministic noise to a float image in place. pseudo_noise_2d hashes an integer pixel
 * position and a seed into a value in [0, 1]. apply_noise turns that value into a channel offset
 * in [−a, a] and clamps each result into 0..1. Rows are handled in bands, and for each row the
 * band first fills the noise of the whole row into a scratch vector.
 */
#include "quibcore/prerender/noise.h"

#include <vector>

#include "quibcore/prerender/row_bands.h"

namespace quib {

float pseudo_noise_2d(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 374761393u + y * 668265263u + seed * 362437u;
  h ^= h >> 13;
  h *= 1274126177u;
  // XOR of the low and high 16-bit halves gives an integer in 0..65535, so the result lies in [0,
  // 1], reaching 1 for 65535.
  return static_cast<float>((h & 0xFFFFu) ^ (h >> 16)) / 65535.0f;
}

void apply_noise(PixelBuffer& pixels, int w, int h, bool film_grain, float amount) {
  // With amount 1, offsets span ±0.12 for grain and ±0.18 for colour noise.
  const float a = amount * (film_grain ? 0.12f : 0.18f);
  const std::size_t uw = static_cast<std::size_t>(w);
  for_each_band(h, 8, [&](int y0, int y1) {
    // The noise of a whole row first, in a loop of independent integer steps that vectorises.
    std::vector<float> noise(uw * (film_grain ? 1 : 3));
    auto fill = [&](float* out, std::uint32_t y, std::uint32_t seed) {
      for (std::size_t x = 0; x < uw; ++x) out[x] = pseudo_noise_2d(static_cast<std::uint32_t>(x), y, seed);
    };
    for (int y = y0; y < y1; ++y) {
      const auto uy = static_cast<std::uint32_t>(y);
      Rgbf* row = &pixels[static_cast<std::size_t>(y) * uw];
      if (film_grain) {
        fill(noise.data(), uy, 17);
        for (std::size_t x = 0; x < uw; ++x) {
          // 2n − 1 maps 0..1 onto −1..1. The same d moves all three channels, so the grain carries
          // no colour.
          const float d = (2.0f * noise[x] - 1.0f) * a;
          row[x] = {clamp01(row[x].r + d), clamp01(row[x].g + d), clamp01(row[x].b + d)};
        }
      } else {
        float* nr = noise.data();
        float* ng = nr + uw;
        float* nb = ng + uw;
        // Distinct seeds give each channel noise of its own for the same (x, y).
        fill(nr, uy, 11);
        fill(ng, uy, 23);
        fill(nb, uy, 37);
        for (std::size_t x = 0; x < uw; ++x) {
          row[x] = {clamp01(row[x].r + (2.0f * nr[x] - 1.0f) * a),
                    clamp01(row[x].g + (2.0f * ng[x] - 1.0f) * a),
                    clamp01(row[x].b + (2.0f * nb[x] - 1.0f) * a)};
        }
      }
    }
  });
}

}  // namespace quib
