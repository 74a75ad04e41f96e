#pragma once

#include <optional>
#include <string>

#include "core/target_platform.hpp"
#include "model/json_value.hpp"

// The rule lists of version descriptions and the natives their libraries
// name for a system: the launch reads them to build the game's command line,
// the sync to fetch what that command line needs.
namespace tessary::core {

// Whether an item guarded by a version description's rule list is used on
// `platform`. An empty list allows. Otherwise the last rule that applies
// decides ("action" "allow", or no text action, allows; any other text
// refuses), and with none applying the item is refused. A rule applies when
// its "os" name and "arch" (trimmed, lower-cased; empty matches any) fit the
// platform and each of its "features" (true only for JSON true) equals the
// feature's value in `features` (a missing map, feature or non-bool value is
// false). Elements that are not objects take part in nothing.
bool rules_allow(const json::Array& rules, const json::Object* features, const LaunchPlatform& platform = kThisPlatform);

// Whether an item of a version description (an argument or a library) is
// used: its "rules" when they are a list, else none, as rules_allow decides.
bool item_allowed(const json::Value& item, const json::Object* features, const LaunchPlatform& platform = kThisPlatform);

// The classifier of a library's natives jar for `platform`: the text of its
// "natives" map under the platform's system name ("linux", "windows"), with
// "${arch}" replaced by "64" (the launcher runs on 64-bit systems only). None
// when the library names no natives for the system.
std::optional<std::string> natives_classifier(const json::Value& library, const LaunchPlatform& platform = kThisPlatform);

}  // namespace tessary::core
