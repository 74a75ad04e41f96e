#pragma once

#include "model/json_value.hpp"

namespace tessary::core {

// A version description over the one it inherits from: the child's members
// over the parent's, objects merged member by member, arrays joined (the
// parent's elements first), anything else taken from the child. When either
// is not an object, the child. The launch merges the chain to start the game,
// the sync to fetch the files that the merged description names.
json::Value merge_version_json(json::Value parent, json::Value child);

}  // namespace tessary::core
