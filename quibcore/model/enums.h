#pragma once
// Enumerations of the conversion settings. The ordinal is what the converter compares; the
// variant name is what profile files store; the label is what the GUI shows.

#include <cstdint>
#include <string_view>

namespace quib {

enum class ConversionMode : std::uint8_t { GeometricScan = 0, CoverageRamp = 1, ReservedMode3 = 2, XbinFont = 3 };

enum class ScanResolution : std::uint8_t { Block4x8Sample2x2 = 0, Block8x16Sample4x4 = 1, AdaptiveMixed = 2 };

enum class ColorMetric : std::uint8_t {
  None = 0,
  Rgb = 1,
  Manhattan = 2,
  WeightedRgb = 3,
  Redmean = 4,
  Cie76 = 5,
  Cie94 = 6,
  Ciede2000 = 7,
  Oklab = 8,
  YCbCr = 9,
  Luma = 10,
};
inline constexpr int COLOR_METRIC_COUNT = 11;

enum class EdgeMode : std::uint8_t { None = 0, Sobel = 1, Laplacian = 2, XDoG = 3 };

enum class HighIntensityPolicy : std::uint8_t { SubstituteSolid = 0, DemoteBackground = 1 };

}  // namespace quib

namespace quib {

// GUI labels ("Mode 1", "8x16 / 4x4", "CIEDE2000", "XDoG").
std::string_view conversion_mode_label(ConversionMode mode);
std::string_view scan_resolution_label(ScanResolution resolution);
std::string_view scan_resolution_status_text(ScanResolution resolution);
std::string_view color_metric_label(ColorMetric metric);
std::string_view edge_mode_label(EdgeMode mode);

}  // namespace quib
