#pragma once

#include "core/target_platform.hpp"
#include "model/json_value.hpp"

namespace tessary::launch {

// Whether an item guarded by a version description's rule list is used on
// `platform`. An empty list allows. Otherwise the last rule that applies
// decides ("action" "allow", or no text action, allows; any other text
// refuses), and with none applying the item is refused. A rule applies when
// its "os" name and "arch" (trimmed, lower-cased; empty matches any) fit the
// platform and each of its "features" (true only for JSON true) equals the
// feature's value in `features` (a missing map, feature or non-bool value is
// false). Elements that are not objects take part in nothing.
bool rules_allow(const json::Array& rules, const json::Object* features,
                 const core::LaunchPlatform& platform = core::kThisPlatform);

// Whether an item of a version description (an argument or a library) is
// used: its "rules" when they are a list, else none, as rules_allow decides.
bool item_allowed(const json::Value& item, const json::Object* features,
                  const core::LaunchPlatform& platform = core::kThisPlatform);

}  // namespace tessary::launch
