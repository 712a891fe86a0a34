#pragma once
// What is being dragged over the main window, built from a drag-and-drop protocol's messages: the
// offer enters, moves, leaves or is dropped, and the file list may arrive while it hovers.

#include <optional>
#include <string_view>
#include <vector>

#include "quibapp/shell/quib_app.h"

namespace quib {

// The entries of a text/uri-list: file URIs become local paths (percent escapes decoded, an empty
// or "localhost" host accepted); every other URI is data without a local path. Comment lines and
// blank lines are skipped.
std::vector<DroppedFile> parse_uri_list(std::string_view text);

class DragHover {
 public:
  // A drag entered the window; `offers_files` when one of its types is a URI list.
  void enter(bool offers_files);
  // The drag moved over the window. True once per drag, when the file list should be asked for.
  bool moved();
  // The file list asked for while hovering arrived (ignored once the drag has gone).
  void files_arrived(std::string_view uri_list);
  void leave();
  // The drag was dropped. Data without a file list is handed over as one entry without a path; a
  // file list is delivered by the platform's own drop handling, so nothing comes back for it.
  std::optional<DroppedFile> drop();

  // What the drop overlay describes: empty while nothing is dragged over the window; one entry
  // without a path until the file list is known.
  std::vector<DroppedFile> hovered() const;

 private:
  bool active_ = false;
  bool offers_files_ = false;
  bool files_requested_ = false;
  std::vector<DroppedFile> files_;
};

}  // namespace quib
