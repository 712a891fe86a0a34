/*
 * Tests how QuibApp takes in a source image from a path or a drop, using the passthrough render
 * job so no engine runs. Fixture helpers write real PNGs and plain text files into a scratch
 * folder. The tests check what a successful load changes and what a failure leaves alone. They
 * also cover giving back kept image memory, which dropped file is chosen, where open dialogs start
 * and the drop overlay wording.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_test_fixtures.h"
#include "shell_test_support.h"
#include "quibapp/shell/quib_app.h"
#include "quibcore/util/image_memory.h"

namespace quib {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::PngSpec;
using test::encode_png;

struct SourceLoading : ::testing::Test {
  // dir is initialised from scratch, which is declared before it, so the scratch folder already
  // exists at that point.
  SourceLoading() : app(QuibAppStartup{{}, std::nullopt, test::passthrough_render_job()}), dir(scratch.path()) {}

  // A w x h RGBA PNG whose first pixel is (r, 0, 0, 255).
  fs::path png(const std::string& name, std::uint32_t w, std::uint32_t h, std::uint8_t r = 10) {
    PngSpec png_layout;
    png_layout.width = w;
    png_layout.height = h;
    // PNG colour type 6 is 8-bit RGBA, matching the 4 bytes per pixel in each row.
    png_layout.color_type = 6;
    for (std::uint32_t y = 0; y < h; ++y) {
      // Every pixel starts as opaque white; only the first pixel of each row becomes (r, 0, 0),
      // and its alpha stays 255.
      Bytes row(std::size_t{w} * 4, 255);
      row[0] = r;
      row[1] = row[2] = 0;
      png_layout.rows.push_back(std::move(row));
    }
    const Bytes bytes = encode_png(png_layout);
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Its contents never decode as an image, so the extension alone decides which failure path a
  // load takes.
  fs::path text_file(const std::string& name) {
    const fs::path path = dir / name;
    std::ofstream(path) << "not an image";
    return path;
  }

  test::ScratchDir scratch;
  QuibApp app;
  fs::path dir;
};

TEST_F(SourceLoading, ALoadedImageBecomesTheSourceAndQueuesItsJob) {
  // State is seeded that a load must reset (selection, fit flag, preview) and one it must keep
  // (the armed pick).
  app.selection = RectF{{0, 0}, {1, 1}};
  app.fit_pending = false;
  app.preview_texture = DisplayImage{};
  app.pick_target = PickTarget::MaskColor;
  // The upper-case .PNG extension is still recognised.
  const fs::path path = png("photo.PNG", 6, 4);
  app.load_source_path(path, "Loaded");
  ASSERT_TRUE(app.source_loaded()) << app.status;
  EXPECT_EQ(app.source_size->width, 6u);
  EXPECT_EQ(app.source_size->height, 4u);
  EXPECT_EQ((*app.source_rgba)[0], 10);
  ASSERT_TRUE(app.source_texture);
  EXPECT_EQ(app.source_texture->rgba, app.source_rgba) << "the decoded image shows at once";
  EXPECT_FALSE(app.preview_texture);
  EXPECT_FALSE(app.selection);
  EXPECT_TRUE(app.fit_pending);
  EXPECT_EQ(app.pick_target, PickTarget::MaskColor) << "an armed pick survives a new image";
  EXPECT_EQ(app.source_path, path);
  EXPECT_EQ(app.last_open_dir, dir);
  // The queued job took id 0, leaving the counter at 1.
  EXPECT_EQ(app.next_job_id, 1u);
  EXPECT_EQ(app.status, "Loaded " + path.string() + " (6x4): queued.");
}

// Blocks kept for the last picture's sizes go back to the system when another picture is loaded;
// a load that fails keeps them, as the last picture stays.
TEST_F(SourceLoading, ANewPictureGivesBackTheWorkingMemoryKeptForTheLastOne) {
  // The test is skipped when kImageBlocksMapped is false.
  if (!kImageBlocksMapped) GTEST_SKIP() << "the sanitizer builds keep no blocks";
  constexpr std::size_t BLOCK = std::size_t{4} << 20;
  // Acquiring a 4 MiB block and returning it leaves that block in the kept pool.
  return_image_memory(acquire_image_memory(BLOCK), BLOCK);
  ASSERT_GE(image_memory_stats().kept_bytes, BLOCK);
  // The .png name passes the type check, but the text contents fail to decode.
  app.load_source_path(text_file("notes.png"), "Loaded");
  ASSERT_FALSE(app.source_loaded());
  EXPECT_GE(image_memory_stats().kept_bytes, BLOCK) << "a failed load gave the memory back";
  app.load_source_path(png("photo.png", 3, 2), "Loaded");
  ASSERT_TRUE(app.source_loaded()) << app.status;
  // Only a successful load gives every kept byte back.
  EXPECT_EQ(image_memory_stats().kept_bytes, 0u);
}

TEST_F(SourceLoading, FailuresChangeNothingButTheStatusLine) {
  const fs::path good = png("good.png", 2, 2);
  app.load_source_path(good, "Loaded");
  const SharedRgba loaded = app.source_rgba;
  struct Case {
    fs::path path;
    std::string reason;
    std::string status_start;
  };
  // photo.jpe is never created, yet it gets the unsupported-type message, so the type check comes
  // before any file access. Only the .png names reach the open step. The reason word prefixes the
  // type message but not the open-failure one.
  const Case cases[] = {
      {text_file("notes.txt"), "Loaded", "Loaded: unsupported image type for notes.txt"},
      {dir / "photo.jpe", "Dropped", "Dropped: unsupported image type for photo.jpe"},
      {text_file("broken.png"), "Loaded", "Failed to open image: "},
      {dir / "missing.png", "Loaded", "Failed to open image: "},
  };
  for (const Case& c : cases) {
    app.load_source_path(c.path, c.reason);
    EXPECT_EQ(app.status.rfind(c.status_start, 0), 0u) << app.status;
    EXPECT_EQ(app.source_rgba, loaded) << c.path;
    EXPECT_EQ(app.source_path, good);
    // The id counter is unchanged, so no failed load queued a job.
    EXPECT_EQ(app.next_job_id, 1u);
  }
}

TEST_F(SourceLoading, OnlyTheFirstDroppedImageIsLoaded) {
  // The text file comes first, so this checks that non-images are skipped; the third file shows
  // that loading stops at the first image.
  const std::vector<DroppedFile> files = {DroppedFile{text_file("readme.txt")}, DroppedFile{png("second.png", 3, 3, 20)},
                                          DroppedFile{png("third.png", 5, 5, 30)}};
  app.handle_dropped_files(files);
  ASSERT_TRUE(app.source_loaded());
  EXPECT_EQ(app.source_path, dir / "second.png");
  EXPECT_EQ(app.status, "Dropped " + (dir / "second.png").string() + " (3x3): queued.");
}

TEST_F(SourceLoading, DroppedFilesThatAreNoImagesAreNamed) {
  // The pathless entry is passed over and the first file with a path is named, a.txt rather than
  // b.txt. A drop of only pathless entries gets its own message.
  app.handle_dropped_files(std::vector<DroppedFile>{DroppedFile{}, DroppedFile{text_file("a.txt")},
                                                    DroppedFile{text_file("b.txt")}});
  EXPECT_EQ(app.status, "Dropped file is not a supported image: a.txt");
  app.handle_dropped_files(std::vector<DroppedFile>{DroppedFile{}});
  EXPECT_EQ(app.status, "Dropped data has no local file path. Use a local image file.");
  EXPECT_FALSE(app.source_loaded());
}

// The lookup order is last_open_dir, then last_save_dir, then the loaded image's folder, and
// nothing before any load. Each step below sets the next-higher source and sees it win.
TEST_F(SourceLoading, OpenDialogsStartInTheLastFolderUsed) {
  EXPECT_FALSE(app.open_dialog_dir());
  app.load_source_path(png("a.png", 1, 1), "Loaded");
  app.last_open_dir.reset();
  EXPECT_EQ(app.open_dialog_dir(), dir) << "the loaded image's folder";
  app.last_save_dir = fs::path("/saves");
  EXPECT_EQ(app.open_dialog_dir(), fs::path("/saves"));
  app.last_open_dir = fs::path("/opens");
  EXPECT_EQ(app.open_dialog_dir(), fs::path("/opens"));
}

TEST(DropOverlayText, NamesTheFirstFileWithAPath) {
  EXPECT_EQ(drop_overlay_text(std::vector<DroppedFile>{DroppedFile{}, DroppedFile{fs::path("/x/CAT.JPG")}}),
            "Drop to load CAT.JPG");
  EXPECT_EQ(drop_overlay_text(std::vector<DroppedFile>{DroppedFile{fs::path("/x/cat.tiff")}}),
            "Unsupported image type: cat.tiff");
  EXPECT_EQ(drop_overlay_text(std::vector<DroppedFile>{DroppedFile{fs::path("/")}}), "Unsupported image type: image");
  EXPECT_EQ(drop_overlay_text(std::vector<DroppedFile>{DroppedFile{}}), "Drop an image file to load it");
}

}  // namespace
}  // namespace quib
