#pragma once
// A box in L*a*b* (with chroma) that holds the coordinates of every colour of an RGB cube, as
// make_metric_color computes them in float, so that a bound over the box holds for each colour.

#include "quibcore/color/rgb.h"

namespace quib {

struct LabBox {
  float l_low = 0.0f;
  float l_high = 0.0f;
  float a_low = 0.0f;
  float a_high = 0.0f;
  float b_low = 0.0f;
  float b_high = 0.0f;
  float c_low = 0.0f;  // chroma
  float c_high = 0.0f;
};

// The box of the colours whose channels lie within [low, high], both ends included. It is not the
// least such box, but close: a* and b* come from the mean value theorem on the cube root (the
// differences of the XYZ ratios are linear in the linear channels), with margins far above the
// rounding of the float conversion.
LabBox lab_box_of_cube(Rgb8 low, Rgb8 high);

}  // namespace quib
