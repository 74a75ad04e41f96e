/*
 * Turns loosely typed manifest values into plain texts and ids, and builds the game manifest's
 * address from a profile. Values of an unexpected kind are dropped or give none instead of an
 * error, so callers cannot tell a malformed field from an absent one.
 */
#include "sync/manifest.hpp"

#include <algorithm>

#include "base/text_trim.hpp"
#include "model/json_writer.hpp"

namespace tessary::sync {

std::optional<std::string> game_manifest_url(const model::ServerProfile& profile) {
  if (!profile.build_url) return std::nullopt;
  std::string_view base = base::trim_unicode(*profile.build_url);
  if (base.empty()) return std::nullopt;
  while (base.ends_with('/')) base.remove_suffix(1);
  // For example, "host/a//" gives "host/a/game/manifest.tsr".
  return std::string(base) + "/game/manifest.tsr";
}

// The kinds are tried in turn and the first that fits decides; a blank string falls through to
// none.
std::optional<std::string> json_value_to_text(const json::Value& value) {
  if (const bool* b = value.bool_if()) return std::string(*b ? "true" : "false");
  if (const std::uint64_t* u = value.uint_if()) return std::to_string(*u);
  if (const std::int64_t* i = value.int_if()) return std::to_string(*i);
  if (const double* d = value.double_if()) return json::format_double(*d);
  if (const auto s = value.string_if()) {
    const std::string_view trimmed = base::trim_unicode(*s);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

std::optional<std::string> manifest_version(const json::Value& document) {
  if (const json::Value* top = document.get("version")) {
    // A top-level version without a text form does not end the search: with null or "  " on top
    // and 7 in the payload, the result is "7".
    if (auto text = json_value_to_text(*top)) return text;
  }
  if (const json::Value* payload = document.get("payload")) {
    if (const json::Value* inner = payload->get("version")) return json_value_to_text(*inner);
  }
  return std::nullopt;
}

namespace {

// Calls `take` with the value itself, or with each item of an array.
template <class Take>
void for_each_list_item(const json::Value* value, Take take) {
  // A null pointer means the field is absent, so `take` is not called. Arrays are opened one level
  // only: a nested array reaches `take` as a single item.
  if (value == nullptr) return;
  if (const json::Array* items = value->array_if()) {
    for (const json::Value& item : *items) take(item);
  } else {
    take(*value);
  }
}

}  // namespace

std::vector<std::string> json_string_list(const json::Value* value) {
  std::vector<std::string> out;
  for_each_list_item(value, [&out](const json::Value& item) {
    if (const auto s = item.string_if()) {
      const std::string_view trimmed = base::trim_unicode(*s);
      if (!trimmed.empty()) out.emplace_back(trimmed);
    }
  });
  return out;
}

std::vector<std::int64_t> json_role_id_list(const json::Value* value) {
  std::vector<std::int64_t> out;
  for_each_list_item(value, [&out](const json::Value& item) {
    // Unlike the texts of json_value_to_text, a string such as "5" is not turned into a number
    // here.
    if (auto id = item.as_i64()) out.push_back(*id);
  });
  return out;
}

// The search covers what this call has appended too, so repeats within `more` also collapse: [a]
// extended by [b, a, b] gives [a, b].
void extend_unique_strings(std::vector<std::string>& list, const std::vector<std::string>& more) {
  for (const std::string& text : more) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
  }
}

}  // namespace tessary::sync
