#pragma once

#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "model/json_record.hpp"

namespace tessary::model {

// The typed reads with the reader's failure as an error value: the value
// form's text has no position, the text form's ends with it.
template <class T>
Result<T> read_value_as(const json::Value& value) {
  auto r = json::from_value<T>(value);
  if (!r) return fail(r.error().text());
  return std::move(*r);
}

template <class T>
Result<T> read_text_as(std::string_view text) {
  auto r = json::from_text<T>(text);
  if (!r) return fail(r.error().text());
  return std::move(*r);
}

}  // namespace tessary::model
