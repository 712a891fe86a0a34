// Writes the fuzz seeds that need an encoder or the application's own documents: JPEG and WebP
// images from generated pixels, profile, UI state and presets files from the default records, and
// pre-render inputs. Run by tools/fuzz_make_corpus.py: fuzz_seed_writer <corpus folder>.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <webp/encode.h>

#include "quibcore/convert/render_style.h"
#include "quibcore/model/output_profile.h"
#include "quibcore/postrender/post_render_settings.h"
#include "quibcore/prerender/effect_presets.h"
#include "quibapp/settings_json/app_profile.h"
#include "quibapp/settings_json/saved_effect_presets_json.h"
#include "quibapp/settings_json/ui_state.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Prints the message to stderr under the tool's name and exits with status 1, so any failed encode
// or write ends the whole run; seeds written before the failure stay on disk.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_seed_writer: %s\n", what.c_str());
  std::exit(1);
}

// Each fuzz target gets its own subfolder of the corpus, created on demand. The file is opened
// with trunc, so a rerun replaces a seed of the same name rather than appending to it. A failed
// open or write is caught through the stream state after the write.
void write_seed(const fs::path& corpus, std::string_view target, std::string_view name, const Bytes& bytes) {
  const fs::path folder = corpus / target;
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + (folder / name).string());
}

// Unwraps the Result returned by the JSON writers; an error ends the run with that error's text.
// The bytes are the document's characters with no terminator added.
Bytes text_bytes(const quib::Result<std::string>& text) {
  if (!text) fail(text.error());
  return Bytes(text.value().begin(), text.value().end());
}

// A colourful gradient with a few hard edges, `channels` bytes per pixel.
Bytes test_pixels(int width, int height, int channels) {
  Bytes pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Channel 0 ramps 0 to 255 across x, channel 1 ramps down y, channel 2 alternates 0 and 255
      // in blocks 3 wide and 2 tall, and channel 3 is 0 on every fourth diagonal and 200 to 255
      // elsewhere. For width 19, x = 9 gives 9 * 255 / 18 = 127. The max(1, ...) keeps a
      // 1-pixel-wide or 1-pixel-tall image from dividing by zero.
      const int values[4] = {x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                             ((x / 3 + y / 2) % 2) * 255, (x + y) % 4 == 0 ? 0 : 200 + x % 56};
      // Only the first `channels` values are used, so channels must be 1 to 4: grey takes the x
      // ramp alone, RGB the first three, and RGBA or CMYK all four.
      for (int c = 0; c < channels; ++c) pixels.push_back(static_cast<std::uint8_t>(values[c]));
    }
  }
  return pixels;
}

// One JPEG seed: file name, size, component count and colour space, plus the encoder options that
// select different decoder paths.
struct JpegSeed {
  const char* name;
  int width, height, components;
  J_COLOR_SPACE space;
  bool progressive;
  // Copied into restart_in_rows; 0 leaves restart markers off.
  int restart_rows;
  int h_sampling;  // of the first component
  int v_sampling;
};

// Encodes into a buffer that libjpeg allocates and grows; size is only final after
// jpeg_finish_compress. Size and colour space are set before jpeg_set_defaults, because the
// defaults are chosen from in_color_space. Sampling, progression and restart interval are set
// after it, since jpeg_set_defaults would overwrite them.
Bytes encode_jpeg(const JpegSeed& seed) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(seed.width);
  cinfo.image_height = static_cast<JDIMENSION>(seed.height);
  cinfo.input_components = seed.components;
  cinfo.in_color_space = seed.space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 60, TRUE);
  // A single-component (grey) image keeps its default sampling.
  if (seed.components > 1) {
    cinfo.comp_info[0].h_samp_factor = seed.h_sampling;
    cinfo.comp_info[0].v_samp_factor = seed.v_sampling;
  }
  if (seed.progressive) jpeg_simple_progression(&cinfo);
  cinfo.restart_in_rows = seed.restart_rows;
  jpeg_start_compress(&cinfo, TRUE);
  const Bytes pixels = test_pixels(seed.width, seed.height, seed.components);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Rows are packed with no padding, so row n starts at n * width * components bytes into the
    // pixel buffer.
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * seed.width * seed.components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer from jpeg_mem_dest is copied out and released with free before returning.
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Builds one of four WebP variants: lossy or lossless, RGB or RGBA. Lossy ones use quality 50. The
// encoders return 0 on failure, which ends the run; on success their buffer is copied and released
// with WebPFree.
Bytes encode_webp(int width, int height, bool lossless, bool alpha) {
  const int channels = alpha ? 4 : 3;
  const Bytes pixels = test_pixels(width, height, channels);
  std::uint8_t* output = nullptr;
  std::size_t size = 0;
  const int stride = width * channels;
  if (lossless) {
    size = alpha ? WebPEncodeLosslessRGBA(pixels.data(), width, height, stride, &output)
                 : WebPEncodeLosslessRGB(pixels.data(), width, height, stride, &output);
  } else {
    size = alpha ? WebPEncodeRGBA(pixels.data(), width, height, stride, 50, &output)
                 : WebPEncodeRGB(pixels.data(), width, height, stride, 50, &output);
  }
  if (size == 0) fail("WebP encoding failed");
  Bytes out(output, output + size);
  WebPFree(output);
  return out;
}

// Settings that switch on every stage with values the sliders allow.
quib::ConversionSettings busy_settings() {
  // Starts from the default profile settings and sets nonzero values for the colour, effect and
  // edge stages, so a single seed reaches many pre-render branches.
  quib::ConversionSettings s = quib::settings_for_profile();
  auto& c = s.pre_render_colors;
  c.color_space = quib::PreRenderColorSpace::Lab;
  c.out_r_source = quib::ChannelSource::Blue;
  c.zero_green = true;
  c.red_gain = 1.4f;
  c.black_level = 0.1f;
  c.white_level = 0.9f;
  c.brightness = 0.1f;
  c.contrast = 1.3f;
  c.gamma = 0.8f;
  c.histogram_equalization = true;
  c.clahe_strength = 0.5f;
  c.hue_rotate_deg = 40.0f;
  c.saturation = 1.5f;
  c.sepia = 0.3f;
  c.grayscale_tint_strength = 0.2f;
  c.colorize_strength = 0.4f;
  c.posterize_levels = 5;
  c.solarize_threshold = 0.8f;
  c.quantize_colors = 8;
  c.color_mask_enabled = true;
  c.color_replace_enabled = true;
  c.white_balance_temperature = 0.3f;
  c.shadows_amount = 0.2f;
  c.midtones_amount = 0.2f;
  c.highlights_amount = 0.2f;
  auto& e = s.pre_render_effects;
  e.box_blur = 1.0f;
  e.gaussian_blur = 1.5f;
  e.median_blur_radius = 2;
  e.bilateral_strength = 0.5f;
  e.motion_blur = 3.0f;
  e.motion_blur_angle_deg = 30.0f;
  e.sharpen = 0.5f;
  e.unsharp_amount = 0.5f;
  e.edge_detect_mode = quib::EdgeMode::Sobel;
  e.edge_detect_strength = 0.5f;
  e.emboss = 0.3f;
  e.toon_levels = 4;
  e.toon_edge_strength = 0.5f;
  e.watercolor = 0.5f;
  e.pixelate_size = 3;
  e.stipple = 0.3f;
  e.halftone = 0.3f;
  e.noise = 0.2f;
  e.film_grain = 0.2f;
  e.glitch = 0.3f;
  e.vignette = 0.4f;
  e.bloom = 0.4f;
  e.shadow_recovery = 0.3f;
  e.highlight_recovery = 0.3f;
  e.morphology = quib::MorphologyMode::Opening;
  e.morphology_radius = 2;
  s.geometric_scan.edge_mode = quib::EdgeMode::Laplacian;
  s.geometric_scan.edge_outline_strength = 0.8f;
  return s;
}

// Values no slider offers but a hand-edited file may hold.
quib::ConversionSettings hostile_settings() {
  // Builds on the busy settings, then adds extreme magnitudes, zero gamma, zero rows with
  // automatic rows switched off, and an empty coverage ramp.
  quib::ConversionSettings s = busy_settings();
  s.columns = 100000;
  s.rows = 0;
  s.auto_rows = false;
  s.pre_render_colors.gamma = 0.0f;
  s.pre_render_colors.contrast = -1e38f;
  s.pre_render_colors.clahe_strength = 1e38f;
  s.pre_render_colors.posterize_levels = 255;
  s.pre_render_colors.quantize_colors = 255;
  s.pre_render_effects.gaussian_blur = 1e38f;
  s.pre_render_effects.box_blur = -1e38f;
  s.pre_render_effects.motion_blur = 1e30f;
  s.pre_render_effects.median_blur_radius = 255;
  s.pre_render_effects.pixelate_size = 255;
  s.pre_render_effects.morphology_radius = 255;
  s.pre_render_effects.toon_levels = 255;
  s.geometric_scan.edge_outline_strength = 1e38f;
  s.coverage_ramp.entries.clear();
  return s;
}

// Wraps settings in an AppProfile with the given selected profile index and serialises it to JSON;
// that JSON is the document part of every profile, pre-render and render-job seed.
Bytes profile_document(const quib::ConversionSettings& settings, std::uint64_t selected) {
  quib::AppProfile profile;
  profile.selected_profile = selected;
  profile.settings = settings;
  return text_bytes(quib::app_profile_to_json(profile));
}

// Variants: default, busy and hostile, then one per built-in effect preset, one per pre-render
// colour space, and four that put the values 0 to 3 into both the conversion mode and the edge
// mode.
void write_json_seeds(const fs::path& corpus) {
  std::vector<std::pair<std::string, quib::ConversionSettings>> variants{
      {"default", quib::settings_for_profile()}, {"busy", busy_settings()}, {"hostile", hostile_settings()}};
  for (const quib::EffectPresetInfo& preset : quib::builtin_effect_presets()) {
    quib::ConversionSettings s = quib::settings_for_profile();
    s.pre_render_effects = quib::pre_render_effects_settings_from_preset(preset.key);
    variants.emplace_back("effects_" + std::string(preset.key), s);
  }
  for (int space = 0; space < quib::PRE_RENDER_COLOR_SPACE_COUNT; ++space) {
    quib::ConversionSettings s = quib::settings_for_profile();
    s.pre_render_colors.color_space = static_cast<quib::PreRenderColorSpace>(space);
    variants.emplace_back("color_space_" + std::to_string(space), s);
  }
  for (int mode = 0; mode < 4; ++mode) {
    quib::ConversionSettings s = quib::settings_for_profile();
    s.mode = static_cast<quib::ConversionMode>(mode);
    s.geometric_scan.edge_mode = static_cast<quib::EdgeMode>(mode);
    variants.emplace_back("mode_" + std::to_string(mode), s);
  }

  // Each variant's document gets the next value of selected modulo 7; the post-increment gives the
  // first document index 0.
  std::uint64_t selected = 0;
  for (const auto& [name, settings] : variants) {
    const Bytes document = profile_document(settings, selected++ % 7);
    write_seed(corpus, "fuzz_profile_json", name + ".json", document);
    // The pre-render input: width and height bytes, the pixels, then the document.
    const int side = 5 + static_cast<int>(selected % 6);
    Bytes input{static_cast<std::uint8_t>(side - 1), static_cast<std::uint8_t>(side + 1)};
    const Bytes pixels = test_pixels(side, side + 2, 4);
    input.insert(input.end(), pixels.begin(), pixels.end());
    input.insert(input.end(), document.begin(), document.end());
    write_seed(corpus, "fuzz_prerender", name + ".bin", input);
  }

  // One UI state document comes from the default-constructed record, the other from explicitly
  // chosen field values.
  write_seed(corpus, "fuzz_ui_state_json", "default.json", text_bytes(quib::ui_state_to_json(quib::UiState{})));
  write_seed(corpus, "fuzz_ui_state_json", "out_of_range.json",
             text_bytes(quib::ui_state_to_json(quib::UiState{1, 3.0f, 8.0f})));

  // Serialised once while still empty, for the empty-list seed, then filled with every built-in
  // preset for the second seed.
  std::vector<quib::SavedEffectsPreset> presets;
  write_seed(corpus, "fuzz_presets_json", "empty.json", text_bytes(quib::saved_effect_presets_to_json(presets)));
  for (const quib::EffectPresetInfo& preset : quib::builtin_effect_presets()) {
    presets.push_back({std::string(preset.label), quib::pre_render_effects_settings_from_preset(preset.key)});
  }
  // This label holds non-ASCII UTF-8 bytes and embedded double quotes, so the seed carries escaped
  // characters in the JSON.
  presets.push_back({"Busy \xC3\xA9t\xC3\xA9 \"quoted\"", busy_settings().pre_render_effects});
  write_seed(corpus, "fuzz_presets_json", "builtin.json", text_bytes(quib::saved_effect_presets_to_json(presets)));
}

// One render-job input: width, height, profile index, flags, selection corners, pixels, document.
struct JobSeed {
  std::string name;
  quib::ConversionSettings settings;
  std::uint8_t profile = 1;
  std::uint8_t flags = 0;  // 1 selection, 2 custom font, 4 settings as stored
};

// Collects the render-job cases first, then writes them all in one pass that gives each case its
// own small image size.
void write_render_job_seeds(const fs::path& corpus) {
  std::vector<JobSeed> seeds;
  for (int mode = 0; mode < 4; ++mode) {
    for (std::uint8_t profile = 0; profile < quib::OUTPUT_PROFILE_COUNT; ++profile) {
      quib::ConversionSettings s = quib::settings_for_profile();
      s.mode = static_cast<quib::ConversionMode>(mode);
      // One seed per mode and output profile. Its flags are profile % 4, so the profiles in turn
      // take no flags, selection, custom font, or both.
      seeds.push_back({"mode" + std::to_string(mode) + "_profile" + std::to_string(profile), s, profile,
                       static_cast<std::uint8_t>(profile % 4)});
    }
  }
  for (const quib::EffectPresetInfo& preset : quib::builtin_effect_presets()) {
    quib::ConversionSettings s = quib::settings_for_profile();
    s.columns = 24;
    s.pre_render_effects = quib::pre_render_effects_settings_from_preset(preset.key);
    seeds.push_back({"effects_" + std::string(preset.key), s});
  }
  for (int metric = 0; metric < quib::COLOR_METRIC_COUNT; ++metric) {
    quib::ConversionSettings s = quib::settings_for_profile();
    s.columns = 16;
    // The modulo terms spread each colour metric across modes 0 to 2, the three scan resolutions
    // and profiles 0 to 5.
    s.mode = static_cast<quib::ConversionMode>(metric % 3);
    s.geometric_scan.color_metric = static_cast<quib::ColorMetric>(metric);
    s.geometric_scan.scan_resolution = static_cast<quib::ScanResolution>(metric % 3);
    seeds.push_back({"metric" + std::to_string(metric), s, static_cast<std::uint8_t>(metric % 6)});
  }
  for (const quib::PostRenderPreset& preset : quib::POST_RENDER_PRESETS) {
    quib::ConversionSettings s = quib::settings_for_profile();
    s.columns = 20;
    s.post_render = preset.settings;
    s.geometric_scan.color_metric = quib::ColorMetric::Ciede2000;
    seeds.push_back({"post_render_" + std::string(preset.key), s, 2});
  }
  for (const quib::RenderStylePreset& preset : quib::RENDER_STYLE_PRESETS) {
    quib::ConversionSettings s = quib::settings_for_profile();
    s.columns = 20;
    s.mode = quib::ConversionMode::CoverageRamp;
    s.render_style = preset.settings;
    seeds.push_back({"style_" + std::string(preset.key), s, 0});
  }
  quib::ConversionSettings ramp = quib::settings_for_profile();
  ramp.mode = quib::ConversionMode::ReservedMode3;
  ramp.columns = 30;
  ramp.coverage_ramp.entries = {{true, 0x2E, 10}, {false, 0xB1, 50}, {true, 0x23, 70}, {true, 0x01, 100}};
  seeds.push_back({"custom_ramp", ramp, 5, 1});
  quib::ConversionSettings fixed_rows = busy_settings();
  fixed_rows.auto_rows = false;
  fixed_rows.columns = 12;
  fixed_rows.rows = 7;
  seeds.push_back({"busy_fixed_rows", fixed_rows, 3, 1});
  // Profile byte 9 and flag 4 (settings as stored) send the hostile values through unchanged.
  seeds.push_back({"hostile", hostile_settings(), 9, 4});
  // The largest grid the product draws, through every writer (XBIN size fields, a 4000 x 8000 raster).
  quib::ConversionSettings largest = quib::settings_for_profile();
  largest.mode = quib::ConversionMode::XbinFont;
  largest.columns = 100000;
  largest.rows = 100000;
  largest.auto_rows = false;
  seeds.push_back({"largest_grid", largest, 4, 2});

  // Starting from 3, the update yields the sides 8, 5, 10, 7, 4, 9, 6, 3 and then repeats. Width
  // therefore stays between 3 and 10 and height between 4 and 11.
  std::uint8_t side = 3;
  for (const JobSeed& seed : seeds) {
    side = static_cast<std::uint8_t>(3 + (side + 2) % 8);
    const std::uint8_t width = side;
    const std::uint8_t height = static_cast<std::uint8_t>(side + 1);
    // Eight header bytes: width minus 1, height minus 1, profile, flags, then the selection
    // corners 1, width minus 2, 0 and height minus 2. With an 8-pixel side these are 7, 8,
    // profile, flags, 1, 6, 0, 7. The smallest width, 3, still gives a corner byte of 1.
    Bytes input{static_cast<std::uint8_t>(width - 1), static_cast<std::uint8_t>(height - 1), seed.profile, seed.flags,
                1, static_cast<std::uint8_t>(width - 2), 0, static_cast<std::uint8_t>(height - 2)};
    const Bytes pixels = test_pixels(width, height, 4);
    input.insert(input.end(), pixels.begin(), pixels.end());
    // The document's selected profile is the same index as the header's profile byte.
    const Bytes document = profile_document(seed.settings, seed.profile);
    input.insert(input.end(), document.begin(), document.end());
    write_seed(corpus, "fuzz_render_job", seed.name + ".bin", input);
  }
}

// One seed per JPEG layout (4:2:0, 4:4:4, 4:2:2 with restart markers, grey, progressive and CMYK),
// then the four WebP variants. Every image is odd-sized or only a few pixels across.
void write_image_seeds(const fs::path& corpus) {
  const JpegSeed jpegs[] = {
      {"baseline_420.jpg", 19, 13, 3, JCS_RGB, false, 0, 2, 2},
      {"baseline_444.jpg", 8, 8, 3, JCS_RGB, false, 0, 1, 1},
      {"baseline_422_restart.jpg", 33, 17, 3, JCS_RGB, false, 1, 2, 1},
      {"gray.jpg", 5, 3, 1, JCS_GRAYSCALE, false, 0, 1, 1},
      {"progressive.jpg", 17, 9, 3, JCS_RGB, true, 0, 2, 2},
      {"cmyk.jpg", 6, 6, 4, JCS_CMYK, false, 0, 1, 1},
  };
  for (const JpegSeed& seed : jpegs) write_seed(corpus, "fuzz_jpeg", seed.name, encode_jpeg(seed));

  write_seed(corpus, "fuzz_webp", "lossy.webp", encode_webp(7, 5, false, false));
  write_seed(corpus, "fuzz_webp", "lossy_alpha.webp", encode_webp(9, 6, false, true));
  write_seed(corpus, "fuzz_webp", "lossless.webp", encode_webp(6, 4, true, false));
  write_seed(corpus, "fuzz_webp", "lossless_alpha.webp", encode_webp(5, 7, true, true));
}

}  // namespace

// Takes exactly one argument, the corpus folder. The three groups write to separate target
// folders.
int main(int argc, char** argv) {
  if (argc != 2) fail("usage: fuzz_seed_writer <corpus folder>");
  const fs::path corpus = argv[1];
  write_json_seeds(corpus);
  write_render_job_seeds(corpus);
  write_image_seeds(corpus);
  return 0;
}
