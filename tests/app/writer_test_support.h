#pragma once
// Helpers shared by the writer tests: grids built from small functions, a scratch folder, file
// reading, PNG reading and running an outside program without a shell.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quibcore/color/palette.h"
#include "quibcore/model/preview_grid.h"
#include "quibcore/util/rgba_image.h"

extern char** environ;

namespace quib::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// A cell whose colours are the palette colours of its indices, as in every converted grid.
inline PreviewCell palette_cell(std::uint8_t code, std::uint8_t fg, std::uint8_t bg,
                                const Palette& palette = vga16_palette()) {
  PreviewCell cell;
  cell.code = code;
  cell.fg_index = fg;
  cell.bg_index = bg;
  sync_preview_cell_colors(cell, palette);
  return cell;
}

inline PreviewGrid make_grid(std::uint64_t width, std::uint64_t height,
                             const std::function<PreviewCell(std::uint64_t, std::uint64_t)>& cell_at) {
  PreviewGrid grid;
  grid.width = width;
  grid.height = height;
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x) grid.cells.push_back(cell_at(x, y));
  }
  return grid;
}

inline PreviewGrid uniform_grid(std::uint64_t width, std::uint64_t height, const PreviewCell& cell) {
  return make_grid(width, height, [&](std::uint64_t, std::uint64_t) { return cell; });
}

// A fresh folder below the system temp folder, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quib-writer-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Any PNG (palette, grey, 16-bit...) read through libpng as 8-bit RGBA.
inline std::optional<RgbaImage> read_png_rgba(const std::filesystem::path& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  png.format = PNG_FORMAT_RGBA;
  RgbaImage image;
  image.width = png.width;
  image.height = png.height;
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

// Runs a program with the given arguments (no shell involved) and returns its exit status, or -1
// when it could not run. Standard output goes to `stdout_path` when one is given.
inline int run_program(const std::vector<std::string>& args,
                       const std::optional<std::filesystem::path>& stdout_path = std::nullopt) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_path) {
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quib::testing
