#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "model/json_value.hpp"

namespace tessary::model::json {

// The member's text when the value is an object holding text under the key;
// otherwise none.
std::optional<std::string_view> string_member(const Value& value, std::string_view key);

// The member under the first of `keys` that the object holds, whatever its
// value; null when it holds none of them (or is no object).
const Value* first_present(const Value& object, std::initializer_list<std::string_view> keys);

// The text trimmed (base/text_trim.hpp) when the value is text that is not
// blank; otherwise none, a missing value included.
std::optional<std::string> trimmed_text(const Value* value);

// The same for the value's member under the key.
std::optional<std::string> trimmed_text_member(const Value& value, std::string_view key);

}  // namespace tessary::model::json
