/*
 * Looks up members of untyped JSON values and gives no value, rather than an error, when a member
 * is missing or of another type.
 */
#include "model/json_members.hpp"

#include "base/text_trim.hpp"

namespace tessary::model::json {

std::optional<std::string_view> string_member(const Value& value, std::string_view key) {
  const Value* member = value.get(key);
  return member != nullptr ? member->string_if() : std::nullopt;
}

const Value* first_present(const Value& object, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    // Tests presence, not content: for {"a":null,"b":1} and the keys a, b the result is the null
    // under a.
    if (const Value* value = object.get(key)) return value;
  }
  return nullptr;
}

std::optional<std::string> trimmed_text(const Value* value) {
  const auto text = value != nullptr ? value->string_if() : std::nullopt;
  if (!text.has_value()) return std::nullopt;
  const std::string_view trimmed = base::trim_unicode(*text);
  // Text of blanks alone counts as no text.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> trimmed_text_member(const Value& value, std::string_view key) {
  return trimmed_text(value.get(key));
}

}  // namespace tessary::model::json
