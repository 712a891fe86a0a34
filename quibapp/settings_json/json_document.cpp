#include "quibapp/settings_json/json_document.h"

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

namespace quib {

namespace {

// Thrown from the parser callback to stop at the first offending event.
struct DocumentRejected {
  std::string message;
};

// An open object or array, for duplicate detection and for naming places in messages.
struct OpenContainer {
  bool is_array = false;
  std::string name;            // "settings", "[2]"; empty for the top level
  std::set<std::string> keys;  // objects only
  std::size_t elements = 0;    // arrays only
};

std::string container_path(const std::vector<OpenContainer>& open) {
  std::string path;
  for (const OpenContainer& c : open) {
    if (!path.empty() && !c.name.starts_with('[')) {
      path += '.';
    }
    path += c.name;
  }
  return path;
}

// nlohmann prefixes its messages with "[json.exception.parse_error.101] "; the status line
// needs only what went wrong and where.
std::string strip_exception_id(const std::string& what) {
  if (what.starts_with("[json.exception.")) {
    const std::size_t close = what.find("] ");
    if (close != std::string::npos) {
      return what.substr(close + 2);
    }
  }
  return what;
}

}  // namespace

Result<nlohmann::json> parse_json_document(std::string_view text) {
  using nlohmann::json;
  std::vector<OpenContainer> open;
  std::string last_key;

  // The name of the value that starts now: its key, or its index inside an array.
  const auto next_name = [&]() -> std::string {
    if (open.empty()) {
      return {};
    }
    if (open.back().is_array) {
      return fmt::format("[{}]", open.back().elements++);
    }
    return last_key;
  };

  const json::parser_callback_t track = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        if (open.size() >= JSON_MAX_DEPTH) {
          throw DocumentRejected{fmt::format("nesting deeper than {} levels", JSON_MAX_DEPTH)};
        }
        open.push_back({event == json::parse_event_t::array_start, next_name(), {}, 0});
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        open.pop_back();
        break;
      case json::parse_event_t::key:
        last_key = parsed.get<std::string>();
        if (!open.back().keys.insert(last_key).second) {
          const std::string path = container_path(open);
          throw DocumentRejected{path.empty() ? fmt::format("duplicate field `{}`", last_key)
                                              : fmt::format("duplicate field `{}` in `{}`", last_key, path)};
        }
        break;
      case json::parse_event_t::value:
        next_name();
        break;
    }
    return true;
  };

  try {
    return Result<json>::ok(json::parse(text.begin(), text.end(), track));
  } catch (const DocumentRejected& rejected) {
    return Result<json>::fail(rejected.message);
  } catch (const json::exception& e) {
    return Result<json>::fail(strip_exception_id(e.what()));
  } catch (const std::exception& e) {
    return Result<json>::fail(e.what());
  }
}

}  // namespace quib
