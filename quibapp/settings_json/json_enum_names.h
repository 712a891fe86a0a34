/*
 * Gives each stored enumeration a fixed table of names and converts in both directions by
 * position. A type takes part by specializing JsonEnumNames with a names array. The JsonEnum
 * concept detects that array, and json_record_io.h uses it to write and read these values as
 * strings. Adding or reordering variants means editing the table in the same order, because entry
 * i names ordinal i.
 */
#pragma once
// The names under which profile files store each enumeration: the variant names, indexed by
// ordinal (every enumeration here counts up from 0 without gaps).

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "quibcore/model/enums.h"
#include "quibcore/prerender/pre_render_color_settings.h"
#include "quibcore/prerender/pre_render_effects_settings.h"

namespace quib {

template <class E>
struct JsonEnumNames;

template <>
struct JsonEnumNames<ConversionMode> {
  // The literal size 4 is not tied to the enumeration, so a new ConversionMode variant needs both
  // a name here and a larger size.
  static constexpr std::array<std::string_view, 4> names{"GeometricScan", "CoverageRamp", "ReservedMode3",
                                                         "XbinFont"};
};
template <>
struct JsonEnumNames<ScanResolution> {
  static constexpr std::array<std::string_view, 3> names{"Block4x8Sample2x2", "Block8x16Sample4x4",
                                                         "AdaptiveMixed"};
};
template <>
struct JsonEnumNames<ColorMetric> {
  static constexpr std::array<std::string_view, COLOR_METRIC_COUNT> names{
      "None", "Rgb", "Manhattan", "WeightedRgb", "Redmean", "Cie76", "Cie94", "Ciede2000", "Oklab", "YCbCr", "Luma"};
};
template <>
struct JsonEnumNames<EdgeMode> {
  static constexpr std::array<std::string_view, 4> names{"None", "Sobel", "Laplacian", "XDoG"};
};
template <>
struct JsonEnumNames<HighIntensityPolicy> {
  static constexpr std::array<std::string_view, 2> names{"SubstituteSolid", "DemoteBackground"};
};
template <>
struct JsonEnumNames<PreRenderColorSpace> {
  static constexpr std::array<std::string_view, PRE_RENDER_COLOR_SPACE_COUNT> names{
      "Rgb", "Grayscale", "BlackWhite", "Hsv", "Lab", "YCrCb", "Xyz"};
};
template <>
struct JsonEnumNames<ChannelSource> {
  static constexpr std::array<std::string_view, CHANNEL_SOURCE_COUNT> names{"Red", "Green", "Blue"};
};
template <>
struct JsonEnumNames<MorphologyMode> {
  static constexpr std::array<std::string_view, MORPHOLOGY_MODE_COUNT> names{"None", "Dilation", "Erosion",
                                                                             "Opening", "Closing"};
};

// Only types with a JsonEnumNames specialization satisfy this, which keeps the enum overloads
// apart from the unsigned and record overloads.
template <class E>
concept JsonEnum = requires { JsonEnumNames<E>::names; };

template <JsonEnum E>
std::string_view json_enum_name(E value) {
  const auto& names = JsonEnumNames<E>::names;
  const auto ordinal = static_cast<std::size_t>(value);
  // An out-of-range ordinal writes the first name instead of indexing past the table; for example,
  // a ScanResolution cast from 7 is written as "Block4x8Sample2x2".
  return ordinal < names.size() ? names[ordinal] : names[0];
}

template <JsonEnum E>
std::optional<E> json_enum_from_name(std::string_view name) {
  const auto& names = JsonEnumNames<E>::names;
  // The search is linear and exact, so a name differing only in case gives nullopt, which the
  // reader reports as an unknown variant.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      return static_cast<E>(i);
    }
  }
  return std::nullopt;
}

}  // namespace quib
