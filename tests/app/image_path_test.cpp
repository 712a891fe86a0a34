// Which paths count as images, and how a path is named on the status line.

#include <gtest/gtest.h>

#include "quibapp/image/image_decode.h"
#include "quibapp/image/image_messages.h"

namespace quib {
namespace {

struct PathCase {
  const char* path;
  bool supported;
};

const PathCase kPathCases[] = {
    {"a.png", true},          {"a.jpg", true},      {"a.jpeg", true},        {"a.bmp", true},
    {"a.gif", true},          {"a.webp", true},     {"PHOTO.JPG", true},     {"/x/y/Mixed.WebP", true},
    {"dir.png/a.PnG", true},  {"photo.jpe", false}, {"photo.tiff", false},   {"photo", false},
    {"photo.", false},        {".png", false},      {"a.png.txt", false},    {"a.pngx", false},
    {"a.p\xC3\xAEng", false}, {"a.\xFFpng", false}, {"a.\xC5\x8Ang", false},
};

TEST(ImagePath, SupportedExtensions) {
  for (const PathCase& c : kPathCases) {
    EXPECT_EQ(is_supported_image_path(c.path), c.supported) << c.path;
  }
}

TEST(ImagePath, StatusLabelIsTheFileNameWhenItIsUtf8) {
  EXPECT_EQ(status_path_label("/home/ansi/art/sunset.png"), "sunset.png");
  EXPECT_EQ(status_path_label("/home/ansi/art/caf\xC3\xA9.png"), "caf\xC3\xA9.png");
  // A name that is not UTF-8 gives the whole path, each bad sequence shown as U+FFFD.
  EXPECT_EQ(status_path_label("/art/\xFF.png"), "/art/\xEF\xBF\xBD.png");
  EXPECT_EQ(status_path_label("/art/\xE2\x82.png"), "/art/\xEF\xBF\xBD.png");  // cut-off sequence: one
  EXPECT_EQ(status_path_label("/art/\xED\xA0\x80.png"), "/art/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.png");
}

TEST(ImagePath, UnsupportedTypeMessage) {
  EXPECT_EQ(unsupported_image_message("Loaded", "/art/scan.tiff"),
            "Loaded: unsupported image type for scan.tiff");
  EXPECT_EQ(unsupported_image_message("Dropped", "/art/notes"), "Dropped: unsupported image type for notes");
}

}  // namespace
}  // namespace quib
