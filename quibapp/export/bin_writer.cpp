/*
 * Builds a BIN dump by appending each cell's glyph and attribute under the DOS slot map; the file
 * writer writes those bytes atomically.
 */
#include "quibapp/export/bin_writer.h"

#include "quibapp/export/cell_bytes.h"
#include "quibapp/io/atomic_file.h"

namespace quib {

std::vector<std::uint8_t> bin_file_bytes(const PreviewGrid& grid) {
  std::vector<std::uint8_t> out;
  // Under the DOS slot map each palette index keeps only its low four bits.
  append_text_mode_cells(out, grid, dos_slot_map());
  return out;
}

Status write_bin_file(const PreviewGrid& grid, const std::filesystem::path& path) {
  return write_file_atomically(path, bin_file_bytes(grid));
}

}  // namespace quib
