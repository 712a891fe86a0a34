/*
 * Checks round_half_away against std::round bit for bit, sign of zero included, on hand-picked
 * halves and limits, on the neighbours of every half below 512, and on 200000 pseudo-random bit
 * patterns. It then checks channel_byte against quantize_channel over 0..1 and special values.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "quibcore/color/rgb.h"
#include "quibcore/prerender/pixel_buffer.h"

namespace quib {
namespace {

// Same value and same sign of zero as std::round (NaN only needs to stay NaN).
void expect_same_as_std_round(float v) {
  const float expected = std::round(v);
  const float got = round_half_away(v);
  // NaN never compares equal, so NaN only has to stay NaN, whatever its sign or payload.
  if (std::isnan(expected)) {
    EXPECT_TRUE(std::isnan(got)) << v;
  } else {
    // Comparing bits tells -0 from +0, which a float comparison treats as equal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected)) << v;
  }
}

TEST(PreRenderRounding, MatchesStdRoundAtHalvesAndLimits) {
  std::vector<float> values = {0.0f,
                               -0.0f,
                               0.5f,
                               -0.5f,
                               1.5f,
                               -1.5f,
                               2.5f,
                               -2.5f,
                               0.49999997f,
                               -0.49999997f,
                               254.5f,
                               127.49999f,
                               8388607.5f,
                               -8388607.5f,
                               8388608.0f,
                               16777217.0f,
                               1e30f,
                               -1e30f,
                               3e9f,
                               -3e9f,
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  // The neighbours of every half up to 512 and of a few large ones.
  for (float half = 0.5f; half < 512.0f; half += 1.0f) {
    // Each half and its nearest floats toward zero and away, for example 0.49999997 next to 0.5,
    // which must round to 0 and not 1.
    for (float v : {half, std::nextafter(half, 0.0f), std::nextafter(half, 1e9f)}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  for (float v : values) expect_same_as_std_round(v);
}

TEST(PreRenderRounding, MatchesStdRoundOnRandomBitPatterns) {
  // A fixed xorshift32 seed gives the same 200000 patterns on every run.
  std::uint32_t s = 2463534242u;
  for (int i = 0; i < 200000; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // Every exponent, and extra weight on magnitudes below 2^24 where the rounding work happens.
    const std::uint32_t bits = (i % 2 == 0) ? s : (s & 0x807FFFFFu) | ((100u + (s >> 8) % 50u) << 23);
    expect_same_as_std_round(std::bit_cast<float>(bits));
  }
}

TEST(PreRenderRounding, ChannelByteMatchesQuantizeChannel) {
  std::vector<float> values = {-1.0f,
                               -0.0f,
                               0.0f,
                               1.0f,
                               2.0f,
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
  // Steps of 1/2550 are a tenth of a byte step (i/2550*255 = i/10), so i = 5, 15, ... land on
  // half-way points, and each also gets its two neighbours.
  for (int i = 0; i <= 2550; ++i) {
    const float v = static_cast<float>(i) / 2550.0f;
    values.push_back(v);
    values.push_back(std::nextafter(v, 0.0f));
    values.push_back(std::nextafter(v, 1.0f));
  }
  for (float v : values) EXPECT_EQ(channel_byte(v), quantize_channel(v)) << v;
}

}  // namespace
}  // namespace quib
