/*
 * Maps each settings enumeration to its GUI text through switches that list every enumerator. The
 * return after each switch handles only values outside the enumerators, which can reach these
 * functions when a byte is cast to an enum type. Those returns give the text of one listed
 * enumerator rather than an error.
 */
#include "quibcore/model/enums.h"

namespace quib {

std::string_view conversion_mode_label(ConversionMode mode) {
  switch (mode) {
    case ConversionMode::GeometricScan: return "Mode 1";
    case ConversionMode::CoverageRamp: return "Mode 2";
    case ConversionMode::ReservedMode3: return "Mode 3";
    case ConversionMode::XbinFont: return "Mode 4";
  }
  // An out-of-range value reads as GeometricScan.
  return "Mode 1";
}

std::string_view scan_resolution_label(ScanResolution resolution) {
  switch (resolution) {
    case ScanResolution::Block4x8Sample2x2: return "4x8 / 2x2";
    case ScanResolution::Block8x16Sample4x4: return "8x16 / 4x4";
    case ScanResolution::AdaptiveMixed: return "Adaptive";
  }
  // An out-of-range value gets the 8x16 / 4x4 wording, the value GeometricScanSettings starts
  // with.
  return "8x16 / 4x4";
}

// This gives the longer wording for the status line. AdaptiveMixed keeps 8x16 blocks and changes
// only its sampling between 2x2 and 4x4.
std::string_view scan_resolution_status_text(ScanResolution resolution) {
  switch (resolution) {
    case ScanResolution::Block4x8Sample2x2: return "4x8 block / 2x2 sampling";
    case ScanResolution::Block8x16Sample4x4: return "8x16 block / 4x4 sampling";
    case ScanResolution::AdaptiveMixed: return "8x16 block / adaptive 2x2->4x4";
  }
  return "8x16 block / 4x4 sampling";
}

std::string_view color_metric_label(ColorMetric metric) {
  switch (metric) {
    case ColorMetric::None: return "None / Legacy";
    case ColorMetric::Rgb: return "RGB";
    case ColorMetric::Manhattan: return "Manhattan";
    case ColorMetric::WeightedRgb: return "Weighted RGB";
    case ColorMetric::Redmean: return "Redmean";
    case ColorMetric::Cie76: return "CIE76";
    case ColorMetric::Cie94: return "CIE94";
    case ColorMetric::Ciede2000: return "CIEDE2000";
    case ColorMetric::Oklab: return "Oklab";
    case ColorMetric::YCbCr: return "YCbCr";
    case ColorMetric::Luma: return "Luma";
  }
  // An out-of-range value reads as None / Legacy.
  return "None / Legacy";
}

std::string_view edge_mode_label(EdgeMode mode) {
  switch (mode) {
    case EdgeMode::None: return "None";
    case EdgeMode::Sobel: return "Sobel";
    case EdgeMode::Laplacian: return "Laplacian";
    case EdgeMode::XDoG: return "XDoG";
  }
  // An out-of-range value reads as None.
  return "None";
}

}  // namespace quib
