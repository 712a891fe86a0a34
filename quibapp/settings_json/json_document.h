#pragma once
// Parsing of our settings files into a tree, with the rules every file shares: UTF-8 only, a key
// given twice rejects the document, nothing but whitespace after the top-level value, and no
// nesting deeper than our records need. Parser exceptions end here as messages.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quibcore/util/result.h"

namespace quib {

// The deepest document: profile > settings > coverage_ramp > entries > entry.
inline constexpr std::size_t JSON_MAX_DEPTH = 5;

Result<nlohmann::json> parse_json_document(std::string_view text);

}  // namespace quib
