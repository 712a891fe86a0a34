#pragma once
// A pretty JSON writer for our settings files: two blanks per level, one key or element per line,
// keys in the order they are written, 32-bit floats in their shortest exact form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quibcore/util/result.h"

namespace quib {

// Shortest decimal that reads back to `value`, always with a fraction or exponent (1.0, 0.35,
// 1e+20); nothing for infinities and NaN, which JSON cannot hold.
std::optional<std::string> json_float_text(float value);

class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();

  // Inside an object: the key of the next value.
  void key(std::string_view name);

  void value(bool b);
  void value(std::uint64_t n);
  void value(float f);
  void value(std::string_view text);

  // The document, or the first encoding failure (naming the key of the value).
  Result<std::string> finish() &&;

 private:
  void begin_value();
  void open(char bracket);
  void close(char bracket);
  void fail(std::string message);

  std::string out_;
  std::vector<bool> has_items_;  // one per open container
  std::string path_;             // key of the value being written, for messages
  bool after_key_ = false;
  std::optional<std::string> error_;
};

}  // namespace quib
