/*
 * Builds pretty JSON in one string as the caller emits containers, keys and values in order. A
 * stack holds one flag per open container, recording whether that container has items yet, and
 * begin_value uses it for commas and indentation. A key just written suppresses that separator for
 * its value. A value that cannot be encoded writes null so the text stays well formed, and finish
 * returns only the first such error.
 */
#include "quibapp/settings_json/json_writer.h"

#include <fmt/format.h>

#include <cassert>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace quib {

std::optional<std::string> json_float_text(float value) {
  if (!std::isfinite(value)) {
    return std::nullopt;
  }
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  assert(ec == std::errc{} && "32 characters hold any float");
  std::string text(buffer, end);
  // to_chars gives the shortest form that reads back exactly, so 8.0f comes out as "8" and the
  // suffix turns it into "8.0", while "0.35" passes unchanged.
  if (text.find_first_of(".eE") == std::string::npos) {
    text += ".0";  // keep it a float for readers that care, as 8.0 rather than 8
  }
  return text;
}

void JsonWriter::begin_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // At top level the stack is empty, so nothing precedes the value. Inside a container the first
  // item gets a newline and later ones a comma and newline, followed by two blanks per open level.
  if (!has_items_.empty()) {
    out_ += has_items_.back() ? ",\n" : "\n";
    has_items_.back() = true;
    out_.append(2 * has_items_.size(), ' ');
  }
}

void JsonWriter::open(char bracket) {
  begin_value();
  out_ += bracket;
  has_items_.push_back(false);
}

void JsonWriter::close(char bracket) {
  assert(!has_items_.empty() && "close without open");
  const bool had_items = has_items_.back();
  has_items_.pop_back();
  if (had_items) {
    out_ += '\n';
    out_.append(2 * has_items_.size(), ' ');
  }
  out_ += bracket;
}

void JsonWriter::begin_object() { open('{'); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open('['); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
  assert(!after_key_ && "two keys in a row");
  begin_value();
  // Keys are our own field names: plain ASCII, nothing to escape.
  out_ += '"';
  out_ += name;
  out_ += "\": ";
  path_ = name;
  after_key_ = true;
}

void JsonWriter::value(bool b) {
  begin_value();
  out_ += b ? "true" : "false";
}

void JsonWriter::value(std::uint64_t n) {
  begin_value();
  out_ += std::to_string(n);
}

void JsonWriter::value(float f) {
  begin_value();
  const std::optional<std::string> text = json_float_text(f);
  if (!text) {
    fail(fmt::format("`{}` is not a finite number", path_));
    out_ += "null";
    return;
  }
  out_ += *text;
}

void JsonWriter::value(std::string_view text) {
  begin_value();
  try {
    out_ += nlohmann::json(text).dump();
  } catch (const nlohmann::json::exception&) {
    fail(fmt::format("`{}` is not valid UTF-8", path_));
    out_ += "null";
  }
}

void JsonWriter::fail(std::string message) {
  if (!error_) {
    error_ = std::move(message);
  }
}

Result<std::string> JsonWriter::finish() && {
  assert(has_items_.empty() && "unclosed container");
  if (error_) {
    return Result<std::string>::fail(std::move(*error_));
  }
  return Result<std::string>::ok(std::move(out_));
}

}  // namespace quib
