/*
 * Converts settings records to JSON text and back, with one overload per value kind: boolean,
 * float, string, unsigned integer, enum, fixed array, vector and record. Writing walks
 * JsonRecord<T>::fields and feeds each value to a JsonWriter. Reading parses with
 * parse_json_document, then the same field walk pulls each key from the tree. It recurses with a
 * growing path so errors can name places such as "settings.coverage_ramp.entries[3].code".
 */
#pragma once
// Writing and reading of the settings records through their field lists (json_records.h).
// Reading checks every value's type and range and builds a fresh record: nothing of the parsed
// tree is kept beyond the values it validated.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "quibcore/util/result.h"
#include "quibapp/settings_json/json_document.h"
#include "quibapp/settings_json/json_enum_names.h"
#include "quibapp/settings_json/json_records.h"
#include "quibapp/settings_json/json_writer.h"

namespace quib {

// ---- writing ----

inline void write_json_value(JsonWriter& out, bool b) { out.value(b); }
inline void write_json_value(JsonWriter& out, float f) { out.value(f); }
inline void write_json_value(JsonWriter& out, const std::string& text) { out.value(std::string_view(text)); }

// bool counts as unsigned for std::is_unsigned, so it is excluded here and goes to the boolean
// overload. Every other width is widened to uint64_t on write.
template <class U>
  requires(std::is_unsigned_v<U> && !std::is_same_v<U, bool>)
void write_json_value(JsonWriter& out, U n) {
  out.value(static_cast<std::uint64_t>(n));
}

template <JsonEnum E>
void write_json_value(JsonWriter& out, E e) {
  out.value(json_enum_name(e));
}

// These declarations come first because the record overload below instantiates them for array and
// vector fields. Lookup from inside that template only finds quib functions declared above it.
template <class T, std::size_t N>
void write_json_value(JsonWriter& out, const std::array<T, N>& values);
template <class T>
void write_json_value(JsonWriter& out, const std::vector<T>& values);

template <JsonRecordType T>
void write_json_value(JsonWriter& out, const T& record) {
  out.begin_object();
  // Keys are written in the order fields visits them, which is the order listed in json_records.h.
  JsonRecord<T>::fields(record, [&out](std::string_view key, const auto& field) {
    out.key(key);
    write_json_value(out, field);
  });
  out.end_object();
}

template <class Range>
void write_json_elements(JsonWriter& out, const Range& values) {
  out.begin_array();
  for (const auto& v : values) {
    write_json_value(out, v);
  }
  out.end_array();
}

template <class T, std::size_t N>
void write_json_value(JsonWriter& out, const std::array<T, N>& values) {
  write_json_elements(out, values);
}

template <class T>
void write_json_value(JsonWriter& out, const std::vector<T>& values) {
  write_json_elements(out, values);
}

template <class T>
Result<std::string> record_to_json(const T& record) {
  JsonWriter out;
  write_json_value(out, record);
  // The result of finish(), including any failure, goes straight to the caller.
  return std::move(out).finish();
}

// ---- reading ----

// What a failed read says; `path` names the value ("settings.columns", "entries[3].code").
std::string json_type_name(const nlohmann::json& node);
std::string json_invalid_type(std::string_view path, std::string_view expected, const nlohmann::json& node);
std::string json_child_path(std::string_view path, std::string_view key);

Status read_json_value(const nlohmann::json& node, bool& out, std::string_view path);
Status read_json_value(const nlohmann::json& node, float& out, std::string_view path);
Status read_json_value(const nlohmann::json& node, std::string& out, std::string_view path);
// The unsigned value of an integer node no larger than `max`.
Result<std::uint64_t> read_json_unsigned(const nlohmann::json& node, std::uint64_t max, std::string_view path);

template <class U>
  requires(std::is_unsigned_v<U> && !std::is_same_v<U, bool>)
Status read_json_value(const nlohmann::json& node, U& out, std::string_view path) {
  // The bound is the target type's maximum, so a uint8_t field rejects 256 with "out of range
  // 0..255" instead of wrapping.
  Result<std::uint64_t> n = read_json_unsigned(node, std::numeric_limits<U>::max(), path);
  if (!n) {
    return Status::fail(n.error());
  }
  out = static_cast<U>(n.value());
  return Status::ok({});
}

template <JsonEnum E>
Status read_json_value(const nlohmann::json& node, E& out, std::string_view path) {
  if (!node.is_string()) {
    return Status::fail(json_invalid_type(path, "a variant name", node));
  }
  const std::string& name = node.get_ref<const std::string&>();
  const std::optional<E> e = json_enum_from_name<E>(name);
  if (!e) {
    // The message lists every accepted name; for EdgeMode that is "expected one of `None`,
    // `Sobel`, `Laplacian`, `XDoG`".
    return Status::fail(fmt::format("unknown variant `{}` for `{}`, expected one of `{}`", name, path,
                                    fmt::join(JsonEnumNames<E>::names, "`, `")));
  }
  out = *e;
  return Status::ok({});
}

template <class T, std::size_t N>
Status read_json_value(const nlohmann::json& node, std::array<T, N>& out, std::string_view path);
template <class T>
Status read_json_value(const nlohmann::json& node, std::vector<T>& out, std::string_view path);

template <JsonRecordType T>
Status read_json_value(const nlohmann::json& node, T& out, std::string_view path) {
  if (!node.is_object()) {
    return Status::fail(json_invalid_type(path, "an object", node));
  }
  // Starting from T{} lets optional keys keep the record's defaults, and `out` is replaced only by
  // a fully read record.
  T record{};
  std::optional<std::string> error;
  JsonRecord<T>::fields(record, [&](std::string_view key, auto& field) {
    // After the first error the visitor skips the remaining fields, so only the first problem in
    // field order is reported.
    if (error) {
      return;
    }
    // Lookup runs from the field list to the node, so keys in the node that no field names are
    // ignored.
    const auto it = node.find(key);
    if (it == node.end()) {
      if (JsonRecord<T>::required(key)) {
        error = path.empty() ? fmt::format("missing field `{}`", key)
                             : fmt::format("missing field `{}` in `{}`", key, path);
      }
      return;
    }
    Status read = read_json_value(*it, field, json_child_path(path, key));
    if (!read) {
      error = read.error();
    }
  });
  if (error) {
    return Status::fail(std::move(*error));
  }
  out = std::move(record);
  return Status::ok({});
}

template <class T, std::size_t N>
Status read_json_value(const nlohmann::json& node, std::array<T, N>& out, std::string_view path) {
  if (!node.is_array()) {
    return Status::fail(json_invalid_type(path, fmt::format("an array of {} values", N), node));
  }
  // Fixed arrays must match in length exactly; for example, three values for a four-element array
  // fail with "invalid length 3 for ..., expected 4 values".
  if (node.size() != N) {
    return Status::fail(fmt::format("invalid length {} for `{}`, expected {} values", node.size(), path, N));
  }
  std::array<T, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    // Element paths append the index to the parent path, and the first bad element ends the read.
    Status read = read_json_value(node[i], values[i], fmt::format("{}[{}]", path, i));
    if (!read) {
      return read;
    }
  }
  out = values;
  return Status::ok({});
}

template <class T>
Status read_json_value(const nlohmann::json& node, std::vector<T>& out, std::string_view path) {
  if (!node.is_array()) {
    return Status::fail(json_invalid_type(path, "an array", node));
  }
  // A vector takes any length, including zero. Its elements start default-constructed and each is
  // then overwritten by its own reader.
  std::vector<T> values(node.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    Status read = read_json_value(node[i], values[i], fmt::format("{}[{}]", path, i));
    if (!read) {
      return read;
    }
  }
  out = std::move(values);
  return Status::ok({});
}

// Parses `text` under the shared document rules and reads one value (a record or a list) from it.
template <class T>
Result<T> record_from_json(std::string_view text) {
  Result<nlohmann::json> document = parse_json_document(text);
  if (!document) {
    return Result<T>::fail(document.error());
  }
  T record{};
  // The top-level value has an empty path, so messages about it carry no location, as in "missing
  // field `version`".
  Status read = read_json_value(document.value(), record, "");
  if (!read) {
    return Result<T>::fail(read.error());
  }
  return Result<T>::ok(std::move(record));
}

}  // namespace quib
