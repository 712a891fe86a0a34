/*
 * Turns text/uri-list data into dropped-file entries and tracks one drag over the window. enter
 * resets the state, and the first moved call after it asks once for the file list. files_arrived
 * keeps the parsed list only while that request stands, and leave or drop ends the drag.
 */
#include "quibapp/shell/drag_hover.h"

#include <string>

namespace quib {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes decoded; a malformed escape is kept as written.
std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs two hex digits after the percent sign, so "%4" at the end or "%zz" is copied
    // as written, while "%20" becomes one byte of value 2*16+0 = 32.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

DroppedFile entry_from_uri(std::string_view uri) {
  constexpr std::string_view FILE_SCHEME = "file://";
  // A URI with another scheme still yields an entry, one without a path, so it is not left out of
  // the list.
  if (uri.substr(0, FILE_SCHEME.size()) != FILE_SCHEME) return DroppedFile{};
  const std::string_view rest = uri.substr(FILE_SCHEME.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return DroppedFile{};
  const std::string_view host = rest.substr(0, slash);
  // A file on another machine is no local path.
  if (!host.empty() && host != "localhost") return DroppedFile{};
  return DroppedFile{std::filesystem::path(percent_decoded(rest.substr(slash)))};
}

}  // namespace

std::vector<DroppedFile> parse_uri_list(std::string_view text) {
  std::vector<DroppedFile> entries;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    // A CRLF ending leaves an empty line after the CR, which the empty check below skips.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    entries.push_back(entry_from_uri(line));
  }
  return entries;
}

void DragHover::enter(bool offers_files) {
  active_ = true;
  offers_files_ = offers_files;
  files_requested_ = false;
  files_.clear();
}

bool DragHover::moved() {
  if (!active_ || !offers_files_ || files_requested_) return false;
  files_requested_ = true;
  return true;
}

void DragHover::files_arrived(std::string_view uri_list) {
  if (!active_ || !files_requested_) return;
  files_ = parse_uri_list(uri_list);
}

void DragHover::leave() {
  active_ = false;
  files_.clear();
}

std::optional<DroppedFile> DragHover::drop() {
  const bool had_files = offers_files_;
  const bool was_active = active_;
  leave();
  // A drag that offered files returns nothing, as does a drop while no drag is active.
  if (!was_active || had_files) return std::nullopt;
  return DroppedFile{};
}

std::vector<DroppedFile> DragHover::hovered() const {
  if (!active_) return {};
  if (files_.empty()) return {DroppedFile{}};
  return files_;
}

}  // namespace quib
