#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "base/error.hpp"
#include "model/json_record.hpp"

namespace tessary::model {

// The failure text of a command argument that is missing or cannot be decoded.
inline std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// Decodes one JSON argument of a command from its argument object: the member
// under `key`, read by the rules of its kind (a record's defaulted fields that
// the member does not give take their value in `defaults`). Arguments that
// are not an object have no member: every argument is then missing.
template <class T>
Result<T> decode_arg(std::string_view command, const json::Value& args, std::string_view key, T defaults = T{}) {
  const json::Value* member = args.get(key);
  if (member == nullptr) {
    return fail(invalid_args_text(key, command, fmt::format("command {} missing required key {}", command, key)));
  }
  auto decoded = json::from_value<T>(*member, std::move(defaults));
  if (!decoded) return fail(invalid_args_text(key, command, decoded.error().message));
  return std::move(*decoded);
}

// An optional argument: a missing key and null both give no value.
template <class T>
Result<std::optional<T>> decode_optional_arg(std::string_view command, const json::Value& args,
                                             std::string_view key) {
  const json::Value* member = args.get(key);
  if (member == nullptr) return std::optional<T>();
  auto decoded = json::from_value<std::optional<T>>(*member);
  if (!decoded) return fail(invalid_args_text(key, command, decoded.error().message));
  return std::move(*decoded);
}

}  // namespace tessary::model
