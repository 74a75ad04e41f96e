/*
 * Turns JSON literals of a test into values; the checks are non-fatal, so a bad text still gives
 * the caller a null value or an empty list.
 */
#include "support/json_text.hpp"

#include <gtest/gtest.h>

#include "model/json_text_reader.hpp"

namespace tessary::testing {

json::Value parsed_json(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : json::Value();
}

std::vector<json::Value> json_array_items(std::string_view text) {
  json::Value value = parsed_json(text);
  json::Array* items = value.array_if();
  EXPECT_NE(items, nullptr) << text;
  return items != nullptr ? std::move(*items).take_all() : std::vector<json::Value>{};
}

}  // namespace tessary::testing
