#pragma once

#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "model/json_record.hpp"

namespace tessary::model {

// The typed reads with the reader's failure as an error value: the value
// form's text has no position, the text form's ends with it. Defaulted
// fields that the input does not give take their value in `defaults`.
template <class T>
Result<T> read_value_as(const json::Value& value, T defaults = T{}) {
  auto r = json::from_value<T>(value, std::move(defaults));
  if (!r) return fail(r.error().text());
  return std::move(*r);
}

template <class T>
Result<T> read_text_as(std::string_view text, T defaults = T{}) {
  auto r = json::from_text<T>(text, std::move(defaults));
  if (!r) return fail(r.error().text());
  return std::move(*r);
}

}  // namespace tessary::model
