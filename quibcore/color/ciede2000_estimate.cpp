/*
 * Builds once, on first call, the interpolation table that ciede2000_rotation reads: for each node
 * k, sin(2 d_theta) and its step to node k + 1, then one all-zero node.
 */
#include "quibcore/color/ciede2000_estimate.h"

#include <cmath>
#include <vector>

namespace quib {

const float* ciede2000_rotation_nodes() {
  static const std::vector<float> nodes = [] {
    constexpr double kPi = 3.14159265358979323846;
    const auto rotation = [&](double t) {
      // t is the tangent of half the angle from 275 degrees, so 2 atan(t) recovers that angle.
      const double off_degrees = 2.0 * std::atan(t) * 180.0 / kPi;
      const double e = off_degrees / 25.0;
      return std::sin(2.0 * 30.0 * std::exp(-e * e) * kPi / 180.0);
    };
    // Every node a t inside can reach, then the nil node for t outside.
    std::vector<float> n;
    for (int k = 0; k < kCiede2000RotationOutside; ++k) {
      const double t = kCiede2000RotationFirst + k / static_cast<double>(kCiede2000RotationSteps);
      const double here = rotation(t);
      n.push_back(static_cast<float>(here));
      // The step to the next node, not a per-unit slope, because ciede2000_rotation multiplies it
      // by the fraction node - k, which lies in [0, 1).
      n.push_back(static_cast<float>(rotation(t + 1.0 / kCiede2000RotationSteps) - here));
    }
    n.push_back(0.0f);
    n.push_back(0.0f);
    return n;
  }();
  return nodes.data();
}

}  // namespace quib
