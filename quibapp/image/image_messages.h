#pragma once
// Status-line texts about source image files.

#include <filesystem>
#include <string>

namespace quib {

// The file name when the path has one that is valid UTF-8, otherwise the whole path as displayed.
std::string status_path_label(const std::filesystem::path& path);

// "<reason>: unsupported image type for <label>", reason being "Loaded" or "Dropped".
std::string unsupported_image_message(const std::string& reason, const std::filesystem::path& path);

}  // namespace quib
