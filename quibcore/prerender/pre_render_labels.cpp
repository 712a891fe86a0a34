/*
 * Maps each colour-space, channel-source and morphology enumerator to the text of its combo entry.
 * Every label is a string literal, so the returned view stays valid for the whole program.
 */
#include "quibcore/prerender/pre_render_color_settings.h"
#include "quibcore/prerender/pre_render_effects_settings.h"

namespace quib {

std::string_view pre_render_color_space_label(PreRenderColorSpace space) {
  switch (space) {
    case PreRenderColorSpace::Rgb: return "RGB";
    case PreRenderColorSpace::Grayscale: return "Grayscale";
    case PreRenderColorSpace::BlackWhite: return "Black & White";
    case PreRenderColorSpace::Hsv: return "HSV";
    case PreRenderColorSpace::Lab: return "Lab";
    case PreRenderColorSpace::YCrCb: return "YCrCb";
    case PreRenderColorSpace::Xyz: return "XYZ";
  }
  // A value outside the enumerators, such as one cast from a stored byte, leaves the switch and
  // gets the first enumerator's label.
  return "RGB";
}

std::string_view channel_source_label(ChannelSource source) {
  switch (source) {
    case ChannelSource::Red: return "Red";
    case ChannelSource::Green: return "Green";
    case ChannelSource::Blue: return "Blue";
  }
  return "Red";
}

std::string_view morphology_mode_label(MorphologyMode mode) {
  switch (mode) {
    case MorphologyMode::None: return "None";
    case MorphologyMode::Dilation: return "Dilation";
    case MorphologyMode::Erosion: return "Erosion";
    case MorphologyMode::Opening: return "Opening";
    case MorphologyMode::Closing: return "Closing";
  }
  // Same fallback: an unknown mode reads as "None".
  return "None";
}

}  // namespace quib
