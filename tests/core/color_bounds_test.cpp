// The lower and upper bounds that let the palette lookup skip exact distances. A bound that is
// wrong even once can change a conversion, so each is checked against the exact formula over
// many pairs, with the awkward ones (greys, hues either side of 0/360, opposite hues, black and
// white, nearly equal colours) made on purpose.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "quibcore/color/ciede2000_estimate.h"
#include "quibcore/color/metric_bounds.h"
#include "quibcore/color/metric_distance.h"
#include "quibcore/color/palette.h"

namespace quib {
namespace {

MetricColor lab_color(float l, float a, float b) { return MetricColor{l, a, b, std::sqrt(a * a + b * b)}; }

MetricColor lab_of(std::uint32_t packed) { return make_metric_color(ColorMetric::Ciede2000, packed); }

// Pairs of CIEDE2000 coordinates, each family aimed at a different weak spot of the bounds.
std::vector<std::pair<MetricColor, MetricColor>> ciede2000_pairs() {
  std::vector<std::pair<MetricColor, MetricColor>> pairs;
  std::mt19937 rng(4242u);
  std::uniform_int_distribution<std::uint32_t> byte(0, 255);
  const auto random_rgb = [&] { return byte(rng) | (byte(rng) << 8) | (byte(rng) << 16); };

  // Random sRGB colours against both palettes' entries.
  for (int i = 0; i < 6000; ++i) {
    const MetricColor sample = lab_of(random_rgb());
    for (const PaletteEntry& e : ansi256_palette()) {
      pairs.emplace_back(sample, lab_of(entry_rgb(e)));
    }
  }
  // Near-greys against near-greys, black and white.
  std::uniform_int_distribution<int> nudge(-3, 3);
  for (int i = 0; i < 40000; ++i) {
    const auto grey = [&] {
      const int v = static_cast<int>(byte(rng));
      const auto ch = [&] { return static_cast<std::uint32_t>(std::clamp(v + nudge(rng), 0, 255)); };
      return ch() | (ch() << 8) | (ch() << 16);
    };
    const MetricColor a = lab_of(grey());
    pairs.emplace_back(a, lab_of(grey()));
    pairs.emplace_back(a, lab_of(0x000000u));
    pairs.emplace_back(a, lab_of(0xFFFFFFu));
  }
  // Lab pairs by construction: hues either side of 0/360, nearly opposite hues, one chroma zero,
  // and nearly equal colours differing mostly in chroma or mostly in hue.
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_real_distribution<float> tiny(-0.5f, 0.5f);
  for (int i = 0; i < 60000; ++i) {
    const float l1 = 100.0f * unit(rng);
    const float l2 = l1 + 4.0f * tiny(rng);
    const float c1 = 130.0f * unit(rng);
    const float h1 = 6.2831855f * unit(rng);
    pairs.emplace_back(lab_color(l1, c1, tiny(rng)), lab_color(l2, 130.0f * unit(rng), tiny(rng)));
    pairs.emplace_back(lab_color(l1, c1 * std::cos(h1), c1 * std::sin(h1)),
                       lab_color(l2, -c1 * std::cos(h1) + tiny(rng), -c1 * std::sin(h1) + tiny(rng)));
    pairs.emplace_back(lab_color(l1, c1 * std::cos(h1), c1 * std::sin(h1)), lab_color(l2, 0.0f, 0.0f));
    const float dc = 1.0f + 0.02f * tiny(rng);
    pairs.emplace_back(lab_color(l1, c1 * std::cos(h1), c1 * std::sin(h1)),
                       lab_color(l1, dc * c1 * std::cos(h1), dc * c1 * std::sin(h1)));
    const float h2 = h1 + 0.01f * tiny(rng);
    pairs.emplace_back(lab_color(l1, c1 * std::cos(h1), c1 * std::sin(h1)),
                       lab_color(l1, c1 * std::cos(h2), c1 * std::sin(h2)));
  }
  return pairs;
}

const std::vector<std::pair<MetricColor, MetricColor>>& shared_ciede2000_pairs() {
  static const std::vector<std::pair<MetricColor, MetricColor>> pairs = ciede2000_pairs();
  return pairs;
}

// Pairs, taken both ways round, on which `lower` exceeds the exact distance.
template <class Lower>
std::size_t lower_bound_failures(Lower lower) {
  std::size_t failures = 0;
  for (const auto& [p, q] : shared_ciede2000_pairs()) {
    for (const auto& [sample, entry] : {std::pair{p, q}, std::pair{q, p}}) {
      const float exact = metric_distance<ColorMetric::Ciede2000>(sample, entry);
      const float bound = lower(sample, entry);
      if (!(bound <= exact) && ++failures <= 3) {
        ADD_FAILURE() << "sample " << sample.x << "," << sample.y << "," << sample.z << " entry " << entry.x
                      << "," << entry.y << "," << entry.z << ": exact " << exact << ", lower bound " << bound;
      }
    }
  }
  return failures;
}

TEST(Ciede2000Bounds, EncloseTheFormulaOnEveryPair) {
  std::size_t failures = 0;
  std::size_t tight = 0;
  std::size_t counted = 0;
  for (const auto& [p, q] : shared_ciede2000_pairs()) {
    for (const auto& [sample, entry] : {std::pair{p, q}, std::pair{q, p}}) {
      const float exact = metric_distance<ColorMetric::Ciede2000>(sample, entry);
      const float cheap = ciede2000_sq_lower_bound(sample, entry);
      const float coarse = ciede2000_sq_coarse_lower_bound(sample, entry);
      const float cheap_upper = ciede2000_sq_upper_bound(sample, entry);
      const DistanceRange range = ciede2000_estimate_range(sample, entry);
      if (!(cheap <= exact && coarse <= exact && exact <= cheap_upper && range.lower <= exact &&
            exact <= range.upper)) {
        if (++failures <= 5) {
          ADD_FAILURE() << "sample " << sample.x << "," << sample.y << "," << sample.z << " entry " << entry.x << ","
                        << entry.y << "," << entry.z << ": exact " << exact << ", cheap bounds " << cheap
                        << " to " << cheap_upper << ", coarse " << coarse << ", estimate " << range.lower
                        << " to " << range.upper;
        }
      }
      // The estimate is only worth having when it is close: most ranges are within 10%.
      if (exact > 1.0f) {
        ++counted;
        tight += range.upper <= 1.1f * range.lower ? 1u : 0u;
      }
    }
  }
  EXPECT_EQ(failures, 0u);
  EXPECT_GT(tight, counted * 8 / 10) << tight << " of " << counted << " ranges within 10%";
}

// The block screen must never rule out what the coarse bound keeps: it lies at or under the
// coarse bound (up to a few units of rounding) and so under the formula.
TEST(Ciede2000Bounds, ScreenLiesUnderTheCoarseBound) {
  std::size_t failures = 0;
  for (const auto& [p, q] : shared_ciede2000_pairs()) {
    for (const auto& [sample, entry] : {std::pair{p, q}, std::pair{q, p}}) {
      const float screen = ciede2000_sq_screen_lower_bound(
          sample.x, sample.y, sample.z, ciede2000_inverse_sl(sample.x), ciede2000_chroma_caps(sample.w), entry.x,
          entry.y, entry.z, ciede2000_inverse_sl(entry.x), ciede2000_chroma_caps(entry.w));
      const float coarse = ciede2000_sq_coarse_lower_bound(sample, entry);
      const float exact = metric_distance<ColorMetric::Ciede2000>(sample, entry);
      if (!(screen <= coarse + 1e-5f * std::fabs(coarse) && screen <= exact) && ++failures <= 5) {
        ADD_FAILURE() << "sample " << sample.x << "," << sample.y << "," << sample.z << " entry " << entry.x << ","
                      << entry.y << "," << entry.z << ": screen " << screen << ", coarse " << coarse << ", exact "
                      << exact;
      }
    }
  }
  EXPECT_EQ(failures, 0u);
}

// The coarse bound written out again with one step of its argument switchable to a plausible
// slip, to show that the pairs reach the corners each step guards.
struct CoarseSlip {
  const char* name = "none";
  bool sample_sl_only = false;       // SL taken at the sample's lightness alone
  bool rt_ignored = false;           // no room for the rotation term
  bool rt_free_by_sample_b = false;  // RT taken as nil when the sample alone has b* >= 0
};

float coarse_bound_with(const CoarseSlip& slip, const MetricColor& s, const MetricColor& e) {
  const float inverse_sl = slip.sample_sl_only
                               ? ciede2000_inverse_sl(s.x)
                               : std::min(ciede2000_inverse_sl(s.x), ciede2000_inverse_sl(e.x));
  const float tl = (e.x - s.x) * inverse_sl;
  const float da = e.y - s.y;
  const float db = e.z - s.z;
  const float c_mean = (s.w + e.w) / 2.0f;
  const float cp_mean = std::min(1.5f * c_mean, c_mean + kCiede2000MaxGTimesChroma);
  const float sc = 1.0f + 0.045f * cp_mean;
  const float cp_mean2 = cp_mean * cp_mean;
  const float cp_mean7 = cp_mean2 * cp_mean2 * cp_mean2 * cp_mean;
  const float rc = 2.0f * std::sqrt(cp_mean7 / (cp_mean7 + 6103515625.0f));
  const bool rt_free = slip.rt_free_by_sample_b ? s.z >= 0.0f : (s.z >= 0.0f && e.z >= 0.0f);
  const float rt_share = slip.rt_ignored || rt_free ? 1e-5f : 0.4331f * rc;
  const float chroma_hue = (1.0f - rt_share) * (da * da + db * db) / (sc * sc);
  return (tl * tl + chroma_hue) * kCiede2000BoundScale - kCiede2000BoundSlack;
}

TEST(Ciede2000Bounds, PairsCatchASlipInTheCoarseBound) {
  const CoarseSlip sound;
  for (const auto& [p, q] : shared_ciede2000_pairs()) {
    ASSERT_EQ(coarse_bound_with(sound, p, q), ciede2000_sq_coarse_lower_bound(p, q))
        << "the copy has drifted";
  }
  const CoarseSlip slips[] = {
      {.name = "sample SL only", .sample_sl_only = true},
      {.name = "RT ignored", .rt_ignored = true},
      {.name = "RT free by the sample's b*", .rt_free_by_sample_b = true},
  };
  for (const CoarseSlip& slip : slips) {
    std::size_t failures = 0;
    {
      // The reports of the flawed bound are expected; only their count is checked.
      testing::TestPartResultArray reports;
      testing::ScopedFakeTestPartResultReporter swallow(
          testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reports);
      failures = lower_bound_failures([&](const MetricColor& s, const MetricColor& e) {
        return coarse_bound_with(slip, s, e);
      });
    }
    EXPECT_GT(failures, 0u) << slip.name;
  }
}

// Every entry at or under a distance d lies within axis_reach(d) of the sample along the metric's
// axis, for every metric, on random colour pairs and on pairs that differ along the axis only.
TEST(MetricAxisReach, CoversEveryEntryAtOrUnderTheDistance) {
  std::mt19937 rng(99u);
  std::uniform_int_distribution<std::uint32_t> byte(0, 255);
  for (int m = 0; m < COLOR_METRIC_COUNT; ++m) {
    const auto metric = static_cast<ColorMetric>(m);
    dispatch_metric(metric, [&](auto tag) {
      constexpr ColorMetric kMetric = decltype(tag)::value;
      std::size_t failures = 0;
      for (int i = 0; i < 200000; ++i) {
        const std::uint32_t p = byte(rng) | (byte(rng) << 8) | (byte(rng) << 16);
        std::uint32_t q = byte(rng) | (byte(rng) << 8) | (byte(rng) << 16);
        if (i % 2 == 1) {
          q = (p & 0xFF00FFu) | (q & 0x00FF00u);  // green alone differs
        }
        const MetricColor a = make_metric_color(metric, p);
        const MetricColor b = make_metric_color(metric, q);
        const float d = metric_distance<kMetric>(a, b);
        const float along = metric_axis_is_y<kMetric>() ? std::fabs(a.y - b.y) : std::fabs(a.x - b.x);
        if (!(along <= axis_reach<kMetric>(d)) && ++failures <= 3) {
          ADD_FAILURE() << color_metric_label(metric) << ": " << p << " to " << q << " distance " << d << " axis "
                        << along << " reach " << axis_reach<kMetric>(d);
        }
      }
      EXPECT_EQ(failures, 0u) << color_metric_label(metric);
    });
  }
}

}  // namespace
}  // namespace quib
