// The CIEDE2000 estimate the palette lookup decides most colours by. The range it gives must hold
// the exact formula's value on every pair, or a conversion changes; and it must stay tight, or the
// lookup falls back to the formula. Checked on millions of random colour pairs and on pairs built
// at the formula's branch points (hues half a turn apart, greys, zero components, hues either side
// of 0/360, mean hues where d_theta's Gaussian is cut off).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "quibcore/color/ciede2000_estimate.h"
#include "quibcore/color/metric_distance.h"

namespace quib {
namespace {

MetricColor lab_color(float l, float a, float b) { return MetricColor{l, a, b, std::sqrt(a * a + b * b)}; }

MetricColor lab_of(std::uint32_t packed) { return make_metric_color(ColorMetric::Ciede2000, packed); }

struct EstimateTally {
  std::size_t pairs = 0;
  std::size_t failures = 0;
  std::size_t unsure = 0;
  double worst_relative = 0.0;  // of sure estimates against the formula, where it exceeds 1
};

// Checks one pair both ways round.
void check_pair(const MetricColor& p, const MetricColor& q, EstimateTally& tally) {
  for (const auto& [sample, entry] : {std::pair{p, q}, std::pair{q, p}}) {
    ++tally.pairs;
    const float exact = metric_distance<ColorMetric::Ciede2000>(sample, entry);
    const Ciede2000Estimate estimate =
        ciede2000_estimate(sample.x, sample.y, sample.z, sample.w, entry.x, entry.y, entry.z, entry.w);
    const float sin_two_theta = ciede2000_rotation(ciede2000_rotation_nodes(), estimate.rotation_node);
    const DistanceRange range = ciede2000_estimate_range(estimate, sin_two_theta);
    if (!(range.lower <= exact && exact <= range.upper)) {
      if (++tally.failures <= 5) {
        ADD_FAILURE() << "sample " << sample.x << "," << sample.y << "," << sample.z << " entry " << entry.x << ","
                      << entry.y << "," << entry.z << ": exact " << exact << ", range " << range.lower << " to "
                      << range.upper;
      }
    }
    if (!estimate.sure) {
      ++tally.unsure;
    } else if (exact > 1.0f) {
      tally.worst_relative =
          std::max(tally.worst_relative, std::fabs(static_cast<double>(estimate.rest - sin_two_theta * estimate.cross) - exact) / exact);
    }
  }
}

TEST(Ciede2000Estimate, EnclosesTheFormulaOnRandomColourPairs) {
  std::mt19937 rng(20261216u);
  std::uniform_int_distribution<std::uint32_t> colour(0, 0xFFFFFFu);
  std::uniform_int_distribution<int> nudge(-4, 4);
  EstimateTally tally;
  for (int i = 0; i < 1000000; ++i) {
    const std::uint32_t p = colour(rng);
    check_pair(lab_of(p), lab_of(colour(rng)), tally);
    // A near neighbour, where the differences cancel and the hue angles are close.
    std::uint32_t q = 0;
    for (const std::uint32_t shift : {0u, 8u, 16u}) {
      const int channel = static_cast<int>((p >> shift) & 0xFFu) + nudge(rng);
      q |= static_cast<std::uint32_t>(std::clamp(channel, 0, 255)) << shift;
    }
    check_pair(lab_of(p), lab_of(q), tally);
  }
  EXPECT_EQ(tally.failures, 0u);
  // The allowance is there for rounding, not for a loose estimate: the formula is matched far more
  // closely than allowed, and only nearly opposite hues go unsure.
  EXPECT_LT(tally.worst_relative, kCiede2000EstimateScale / 10.0f);
  EXPECT_LT(tally.unsure, tally.pairs / 20) << tally.unsure << " of " << tally.pairs << " unsure";
}

TEST(Ciede2000Estimate, EnclosesTheFormulaAtItsBranchPoints) {
  std::mt19937 rng(77u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  EstimateTally tally;
  const auto polar = [](float l, float c, float degrees) {
    const float h = degrees * 0.017453292f;
    return lab_color(l, c * std::cos(h), c * std::sin(h));
  };
  for (int i = 0; i < 20000; ++i) {
    const float l1 = 100.0f * unit(rng);
    const float l2 = std::clamp(l1 + 10.0f * (unit(rng) - 0.5f), 0.0f, 100.0f);
    const float c1 = 120.0f * unit(rng);
    const float c2 = 120.0f * unit(rng);
    const float h = 360.0f * unit(rng);
    // Hues half a turn apart, give or take a few units in the last place and a little more.
    for (const float off : {0.0f, 1e-5f, -1e-5f, 3e-4f, -3e-4f, 0.01f, -0.01f, 5.0f, -5.0f, 6.0f, -6.0f}) {
      check_pair(polar(l1, c1, h), polar(l2, c2, h + 180.0f + off), tally);
    }
    const MetricColor p = polar(l1, c1, h);
    const float a = p.y;
    const float b = p.z;
    // Signed zeros and greys on one or both sides.
    check_pair(p, lab_color(l2, 0.0f, 0.0f), tally);
    check_pair(p, lab_color(l2, -0.0f, -0.0f), tally);
    check_pair(lab_color(l1, 0.0f, -0.0f), lab_color(l2, -0.0f, 0.0f), tally);
    check_pair(lab_color(l1, a, -0.0f), lab_color(l2, a, 0.0f), tally);
    check_pair(lab_color(l1, -0.0f, b), lab_color(l2, 0.0f, -b), tally);
    check_pair(lab_color(l1, 1e-6f * a, 1e-6f * b), lab_color(l2, c2, 0.0f), tally);
    // Hues either side of 0/360, so that the mean hue wraps, and mean hues around 95 and 360 where
    // d_theta's Gaussian is cut off.
    const float d = 2.0f * unit(rng);
    check_pair(polar(l1, c1, 360.0f - d), polar(l2, c2, d * unit(rng)), tally);
    check_pair(lab_color(l1, c1, -1e-6f), lab_color(l2, c2, 1e-6f), tally);
    check_pair(polar(l1, c1, 95.0f - d), polar(l2, c2, 95.0f + d * unit(rng)), tally);
    check_pair(polar(l1, c1, 275.0f - 20.0f * d), polar(l2, c2, 275.0f + 20.0f * unit(rng)), tally);
  }
  EXPECT_EQ(tally.failures, 0u);
}

// The rotation table against sin(2 d_theta) in double precision, at and between its nodes, over
// every mean hue, including where the formula's d_theta is cut off below 95 degrees. A grey
// sample leaves the mean hue to the entry: the hue of (a', b) with a' = (1 + G) a.
TEST(Ciede2000Estimate, RotationTableFollowsTheFormulasRotation) {
  const float* rotation = ciede2000_rotation_nodes();
  constexpr double kRad = 0.017453292519943295;
  const double c_mean7 = std::pow(20.0, 7.0);
  const double g = 0.5 * (1.0 - std::sqrt(c_mean7 / (c_mean7 + 6103515625.0)));
  double worst = 0.0;
  for (int i = 0; i < 3600 * 16; ++i) {
    const float h = static_cast<float>(i / 160.0 * kRad);
    const float a = 40.0f * std::cos(h);
    const float b = 40.0f * std::sin(h);
    double hue = std::atan2(static_cast<double>(b), (1.0 + g) * a) / kRad;
    hue += hue < 0.0 ? 360.0 : 0.0;
    const double e = (hue - 275.0) / 25.0;
    const double exact = std::sin(2.0 * 30.0 * std::exp(-e * e) * kRad);
    const Ciede2000Estimate estimate = ciede2000_estimate(50.0f, 0.0f, 0.0f, 0.0f, 50.0f, a, b, 40.0f);
    worst = std::max(worst, std::fabs(ciede2000_rotation(rotation, estimate.rotation_node) - exact));
  }
  EXPECT_LT(worst, 1e-5);
}

}  // namespace
}  // namespace quib
