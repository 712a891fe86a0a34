/*
 * Loads a source image into QuibApp, chooses the starting folder for the open and save dialogs,
 * and handles files dropped on the window. load_source_path checks the extension and decodes the
 * file. Only on success does it replace the texture, pixels, size, path and selection and queue a
 * render job. Dropped files and the hover overlay both go through the entries in order; the first
 * supported dropped file is loaded through load_source_path.
 */
#include <fmt/format.h>

#include "quibapp/image/image_decode.h"
#include "quibapp/image/image_messages.h"
#include "quibapp/shell/quib_app.h"
#include "quibcore/util/image_memory.h"

namespace quib {

void QuibApp::load_source_path(const std::filesystem::path& path, std::string_view reason) {
  // Checked before decoding; an unsupported path changes only the status.
  if (!is_supported_image_path(path)) {
    status = unsupported_image_message(std::string(reason), path);
    return;
  }
  Result<RgbaImage> decoded = decode_image(path);
  if (!decoded) {
    // The previous image, if any, stays loaded.
    status = decoded.error();
    return;
  }
  // The working memory kept for the last picture's jobs fits its sizes, not this picture's: give it
  // back now rather than hold it until the store's limit pushes it out. Blocks in use stay.
  release_image_memory();
  RgbaImage image = std::move(decoded).value();
  const ImageSize size{image.width, image.height};
  auto pixels = std::make_shared<const PixelBytes>(std::move(image.rgba));
  set_source_texture_from_rgba(size, pixels);
  source_rgba = std::move(pixels);
  source_size = size;
  // The prepared pixels and the preview belong to the old image; once they are cleared, the
  // eyedropper samples source_rgba until new ones exist.
  prepared_rgba.reset();
  preview_texture.reset();
  source_path = path;
  if (path.has_parent_path()) last_open_dir = path.parent_path();
  // The old selection is in the old image's pixels, so it is dropped together with any drag.
  selection.reset();
  drag = SelectionDrag{};
  fit_pending = true;
  // For example, reason "Dropped" and a 640x480 file "a.png" gives "Dropped a.png (640x480)".
  queue_render_job(fmt::format("{} {} ({}x{})", reason, path.string(), size.width, size.height));
}

// Tries the folder last opened from, then the folder last saved to, then the loaded source's
// folder; save_dialog_dir tries the first two the other way round.
std::optional<std::filesystem::path> QuibApp::open_dialog_dir() const {
  if (last_open_dir) return last_open_dir;
  if (last_save_dir) return last_save_dir;
  if (source_loaded() && source_path && source_path->has_parent_path()) return source_path->parent_path();
  return std::nullopt;
}

std::optional<std::filesystem::path> QuibApp::save_dialog_dir() const {
  if (last_save_dir) return last_save_dir;
  if (last_open_dir) return last_open_dir;
  if (source_loaded() && source_path && source_path->has_parent_path()) return source_path->parent_path();
  return std::nullopt;
}

// Only the first hovered entry with a path is described; entries without a path are passed over.
std::string drop_overlay_text(std::span<const DroppedFile> hovered) {
  for (const DroppedFile& file : hovered) {
    if (!file.path) continue;
    const std::string name = file.path->has_filename() ? file.path->filename().string() : std::string("image");
    return is_supported_image_path(*file.path) ? fmt::format("Drop to load {}", name)
                                               : fmt::format("Unsupported image type: {}", name);
  }
  return "Drop an image file to load it";
}

void QuibApp::handle_dropped_files(std::span<const DroppedFile> files) {
  if (files.empty()) return;
  const DroppedFile* first_with_path = nullptr;
  // The first supported file is loaded and the rest of the drop is ignored.
  for (const DroppedFile& file : files) {
    if (!file.path) continue;
    if (is_supported_image_path(*file.path)) {
      load_source_path(*file.path, "Dropped");
      return;
    }
    if (first_with_path == nullptr) first_with_path = &file;
  }
  // Names the first unsupported file that has a path; if no entry has a path, the drop had no
  // local file.
  if (first_with_path != nullptr) {
    status = fmt::format("Dropped file is not a supported image: {}", status_path_label(*first_with_path->path));
  } else {
    status = "Dropped data has no local file path. Use a local image file.";
  }
}

}  // namespace quib
