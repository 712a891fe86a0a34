/*
 * Builds the error messages of the settings reader and implements the value readers that are not
 * templates. Each reader checks the node's JSON type first and reports a mismatch through
 * json_invalid_type with the dotted path of the value. It writes to its output only on success, so
 * a failed read leaves the target untouched.
 */
#include "quibapp/settings_json/json_record_io.h"

#include <cmath>

namespace quib {

std::string json_type_name(const nlohmann::json& node) {
  // Floats are tested before integers so the message names the kind of number; for example, 2.5
  // gives "floating point `2.5`".
  if (node.is_number_float()) {
    return fmt::format("floating point `{}`", node.dump());
  }
  if (node.is_number_integer()) {
    return fmt::format("integer `{}`", node.dump());
  }
  if (node.is_boolean()) {
    return fmt::format("boolean `{}`", node.dump());
  }
  return node.type_name();  // "string", "object", "array", "null"
}

std::string json_invalid_type(std::string_view path, std::string_view expected, const nlohmann::json& node) {
  if (path.empty()) {
    return fmt::format("invalid type: {}, expected {}", json_type_name(node), expected);
  }
  return fmt::format("invalid type for `{}`: {}, expected {}", path, json_type_name(node), expected);
}

std::string json_child_path(std::string_view path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

Status read_json_value(const nlohmann::json& node, bool& out, std::string_view path) {
  if (!node.is_boolean()) {
    return Status::fail(json_invalid_type(path, "a boolean", node));
  }
  out = node.get<bool>();
  return Status::ok({});
}

Status read_json_value(const nlohmann::json& node, float& out, std::string_view path) {
  // is_number also accepts integers, so 3 is read as 3.0f.
  if (!node.is_number()) {
    return Status::fail(json_invalid_type(path, "a number", node));
  }
  // Numbers are read as double and then rounded to the nearest float.
  const auto value = static_cast<float>(node.get<double>());
  // Only a finite result is stored, and a non-finite one is reported with the number's original
  // text.
  if (!std::isfinite(value)) {
    return Status::fail(fmt::format("invalid value for `{}`: {} is out of range for a 32-bit float", path,
                                    node.dump()));
  }
  out = value;
  return Status::ok({});
}

Status read_json_value(const nlohmann::json& node, std::string& out, std::string_view path) {
  if (!node.is_string()) {
    return Status::fail(json_invalid_type(path, "a string", node));
  }
  out = node.get<std::string>();
  return Status::ok({});
}

Result<std::uint64_t> read_json_unsigned(const nlohmann::json& node, std::uint64_t max, std::string_view path) {
  // nlohmann stores every parsed non-negative integer as unsigned. With max 255, a value of 300
  // gives "300 is out of range 0..255".
  if (node.is_number_unsigned()) {
    const auto n = node.get<std::uint64_t>();
    if (n > max) {
      return Result<std::uint64_t>::fail(
          fmt::format("invalid value for `{}`: {} is out of range 0..{}", path, n, max));
    }
    return Result<std::uint64_t>::ok(n);
  }
  // Only negative integers reach this branch, so -1 gives "-1 is out of range 0..max". A float
  // such as 1.0 falls through to the type error below.
  if (node.is_number_integer()) {  // negative
    return Result<std::uint64_t>::fail(
        fmt::format("invalid value for `{}`: {} is out of range 0..{}", path, node.dump(), max));
  }
  return Result<std::uint64_t>::fail(json_invalid_type(path, "an unsigned integer", node));
}

}  // namespace quib
