// The drag-and-drop state behind the drop overlay: URI lists as sent by file managers, and the
// order of enter, move, file list, leave and drop.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quibapp/shell/drag_hover.h"

namespace quib {
namespace {

// Flattens parsed files to their path text so a whole list compares with one EXPECT_EQ; an entry
// without a local path becomes nullopt and keeps its place in the order.
std::vector<std::optional<std::string>> paths_of(const std::vector<DroppedFile>& files) {
  std::vector<std::optional<std::string>> out;
  for (const DroppedFile& f : files) out.push_back(f.path ? std::optional<std::string>(f.path->string()) : std::nullopt);
  return out;
}

// One URI-list case: `name` becomes the generated test name, `text` is the raw list, and
// `expected` holds one path or nullopt per kept entry, in input order.
struct UriListCase {
  const char* name;
  const char* text;
  std::vector<std::optional<std::string>> expected;
};

class UriList : public ::testing::TestWithParam<UriListCase> {};

// The cases show that each URI line yields one entry in order, that comment and blank lines yield
// none, and that a URI which is not a local file still yields an entry, only without a path.
TEST_P(UriList, GivesLocalPathsOnlyForLocalFiles) {
  EXPECT_EQ(paths_of(parse_uri_list(GetParam().text)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, UriList,
    ::testing::ValuesIn(std::vector<UriListCase>{
        {"one_file_crlf", "file:///home/ann/cat.png\r\n", {"/home/ann/cat.png"}},
        {"no_line_end", "file:///tmp/a.bmp", {"/tmp/a.bmp"}},
        {"percent_escapes", "file:///tmp/my%20photo%C3%A9.JPG\r\n", {"/tmp/my photo\xC3\xA9.JPG"}},
        {"malformed_escape_kept", "file:///tmp/100%.png\r\nfile:///tmp/%zz.png", {"/tmp/100%.png", "/tmp/%zz.png"}},
        {"localhost", "file://localhost/srv/x.gif\n", {"/srv/x.gif"}},
        {"other_host_is_no_local_file", "file://nas/share/x.gif\r\n", {std::nullopt}},
        {"web_address", "https://example.com/x.png\r\n", {std::nullopt}},
        {"comments_and_blank_lines", "# from a file manager\r\n\r\nfile:///a.webp\r\n\r\nfile:///b.txt\r\n",
         {"/a.webp", "/b.txt"}},
        {"mixed_order_kept", "http://a/b.png\r\nfile:///c.png\r\n", {std::nullopt, "/c.png"}},
        {"empty", "", {}},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// Before enter, nothing is hovered, moved() asks for no list, and a file list that arrives anyway
// is ignored.
TEST(DragHover, ShowsNothingUntilADragEnters) {
  DragHover drag;
  EXPECT_TRUE(drag.hovered().empty());
  EXPECT_FALSE(drag.moved()) << "a move without an enter asks for nothing";
  drag.files_arrived("file:///tmp/a.png");
  EXPECT_TRUE(drag.hovered().empty());
}

// enter(true) hovers one pathless placeholder until the list is known. moved() returns true only
// on its first call in a drag, so the list is requested once. With the list in, the overlay names
// notes.txt, the entry that is not an image.
TEST(DragHover, AsksForTheFileListOnceAndShowsItWhenItArrives) {
  DragHover drag;
  drag.enter(true);
  EXPECT_EQ(paths_of(drag.hovered()), (std::vector<std::optional<std::string>>{std::nullopt}))
      << "hovering, files not known yet";
  EXPECT_TRUE(drag.moved());
  EXPECT_FALSE(drag.moved());
  drag.files_arrived("file:///tmp/notes.txt\r\nfile:///tmp/cat.png\r\n");
  EXPECT_EQ(paths_of(drag.hovered()), (std::vector<std::optional<std::string>>{"/tmp/notes.txt", "/tmp/cat.png"}));
  EXPECT_EQ(drop_overlay_text(drag.hovered()), "Unsupported image type: notes.txt");
  drag.leave();
  EXPECT_TRUE(drag.hovered().empty());
  drag.files_arrived("file:///tmp/late.png");
  EXPECT_TRUE(drag.hovered().empty()) << "a list that arrives after the drag left is dropped";
}

// The second enter clears the old list: the overlay is back to the generic prompt until the new
// list arrives, and moved() requests again.
TEST(DragHover, ANewDragForgetsTheFilesOfTheLastOne) {
  DragHover drag;
  drag.enter(true);
  ASSERT_TRUE(drag.moved());
  drag.files_arrived("file:///tmp/cat.png");
  drag.leave();
  drag.enter(true);
  EXPECT_EQ(drop_overlay_text(drag.hovered()), "Drop an image file to load it");
  EXPECT_TRUE(drag.moved()) << "each drag asks for its own list";
  drag.files_arrived("file:///tmp/dog.bmp");
  EXPECT_EQ(drop_overlay_text(drag.hovered()), "Drop to load dog.bmp");
}

// enter(false) is a drag without a file list: moved() never requests one, and drop() hands back
// one DroppedFile with no path and clears the hover.
TEST(DragHover, DataWithoutAFileListIsNeverAskedForAndDropsAsDataWithoutAPath) {
  DragHover drag;
  drag.enter(false);
  EXPECT_FALSE(drag.moved());
  EXPECT_EQ(drop_overlay_text(drag.hovered()), "Drop an image file to load it");
  const std::optional<DroppedFile> dropped = drag.drop();
  ASSERT_TRUE(dropped.has_value());
  EXPECT_FALSE(dropped->path.has_value());
  EXPECT_TRUE(drag.hovered().empty());
}

// When a file list was hovered, drop() returns nothing but still clears the hover, and a later
// drop() without a new enter also returns nothing.
TEST(DragHover, AFileListDropIsLeftToTheWindowsOwnDropHandling) {
  DragHover drag;
  drag.enter(true);
  ASSERT_TRUE(drag.moved());
  drag.files_arrived("file:///tmp/cat.png");
  EXPECT_FALSE(drag.drop().has_value());
  EXPECT_TRUE(drag.hovered().empty());
  EXPECT_FALSE(drag.drop().has_value()) << "a second drop message without a drag hands over nothing";
}

}  // namespace
}  // namespace quib
