/*
 * Pins the display labels of the model enums. Each ColorMetric ordinal from 0 up to
 * COLOR_METRIC_COUNT maps to a fixed label, and one value each of conversion mode, scan resolution
 * and edge mode has its exact text.
 */
#include <gtest/gtest.h>

#include "quibcore/model/enums.h"

namespace quib {
namespace {

TEST(EnumLabels, MetricLabelsFollowOrdinals) {
  const char* expected[COLOR_METRIC_COUNT] = {"None / Legacy", "RGB",     "Manhattan", "Weighted RGB",
                                              "Redmean",       "CIE76",   "CIE94",     "CIEDE2000",
                                              "Oklab",         "YCbCr",   "Luma"};
  // Casting the loop index to ColorMetric ties the expected table to the enum's ordinal order.
  for (int i = 0; i < COLOR_METRIC_COUNT; ++i) {
    EXPECT_EQ(color_metric_label(static_cast<ColorMetric>(i)), expected[i]) << i;
  }
}

TEST(EnumLabels, ModeAndResolutionLabels) {
  EXPECT_EQ(conversion_mode_label(ConversionMode::XbinFont), "Mode 4");
  EXPECT_EQ(scan_resolution_status_text(ScanResolution::AdaptiveMixed), "8x16 block / adaptive 2x2->4x4");
  EXPECT_EQ(edge_mode_label(EdgeMode::XDoG), "XDoG");
}

}  // namespace
}  // namespace quib
