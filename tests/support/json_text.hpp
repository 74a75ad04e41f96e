#pragma once

#include <string_view>
#include <vector>

#include "model/json_value.hpp"

namespace tessary::testing {

// A JSON text of the test as a value; a text that does not parse fails the
// test and gives null.
json::Value parsed_json(std::string_view text);
// The items of a JSON array text.
std::vector<json::Value> json_array_items(std::string_view text);

}  // namespace tessary::testing
