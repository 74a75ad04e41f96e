/*
 * Judges rule lists against a platform and a feature map, and works out a library's natives
 * classifier. item_allowed finds an item's list and passes it to rules_allow, which walks it once
 * from front to back, asking os_fits and features_fit whether a rule applies and letting each
 * applying rule overwrite the verdict so far.
 */
#include "core/version_rules.hpp"

#include <string>

#include "base/text_case.hpp"
#include "base/text_trim.hpp"
#include "model/json_members.hpp"

namespace tessary::core {

namespace {

// When string_member yields nothing the result is empty, which os_fits reads as no restriction.
std::string normalized_member(const json::Value& object, std::string_view key) {
  const auto text = json::string_member(object, key);
  return text.has_value() ? base::trim_lower_unicode(*text) : std::string();
}

bool os_fits(const json::Value& rule, const LaunchPlatform& platform) {
  const json::Value* os = rule.get("os");
  if (os == nullptr || !os->is_object()) return true;
  const std::string name = normalized_member(*os, "name");
  const std::string arch = normalized_member(*os, "arch");
  return (name.empty() || name == platform.os_name) && (arch.empty() || arch == platform.arch);
}

bool feature_value(const json::Object* features, std::string_view name) {
  if (features == nullptr) return false;
  const json::Value* value = features->find(name);
  const bool* flag = value != nullptr ? value->bool_if() : nullptr;
  return flag != nullptr && *flag;
}

bool features_fit(const json::Value& rule, const json::Object* features) {
  const json::Value* wanted = rule.get("features");
  const json::Object* map = wanted != nullptr ? wanted->object_if() : nullptr;
  if (map == nullptr) return true;
  for (const auto& [name, value] : *map) {
    const bool* flag = value.bool_if();
    const bool required = flag != nullptr && *flag;
    // A feature wanted as false is a demand as well: {"demo": false} fits when `features` lacks
    // "demo", and fails when it holds true there.
    if (required != feature_value(features, name)) return false;
  }
  return true;
}

}  // namespace

bool rules_allow(const json::Array& rules, const json::Object* features, const LaunchPlatform& platform) {
  if (rules.empty()) return true;
  // Starting from refusal makes a list in which no rule applies refuse. With [allow, disallow for
  // "windows"] on "linux", the first rule sets true, the second is skipped, and the item is
  // allowed.
  bool allowed = false;
  for (const json::Value& rule : rules) {
    if (!rule.is_object() || !os_fits(rule, platform) || !features_fit(rule, features)) continue;
    const json::Value* action = rule.get("action");
    const auto text = action != nullptr ? action->string_if() : std::nullopt;
    allowed = !text.has_value() || *text == "allow";
  }
  return allowed;
}

bool item_allowed(const json::Value& item, const json::Object* features, const LaunchPlatform& platform) {
  static const json::Array kNoRules;
  const json::Value* rules = item.get("rules");
  const json::Array* rule_list = rules != nullptr && rules->is_array() ? rules->array_if() : &kNoRules;
  return rules_allow(*rule_list, features, platform);
}

std::optional<std::string> natives_classifier(const json::Value& library, const LaunchPlatform& platform) {
  const json::Value* natives = library.get("natives");
  const json::Value* named = natives != nullptr && natives->is_object() ? natives->get(platform.os_name) : nullptr;
  const auto text = named != nullptr ? named->string_if() : std::nullopt;
  if (!text) return std::nullopt;
  std::string classifier(base::trim_unicode(*text));
  constexpr std::string_view kArch = "${arch}";
  // The search resumes two characters on, just past the "64" put in: "natives-${arch}" becomes
  // "natives-64".
  for (std::size_t at = classifier.find(kArch); at != std::string::npos; at = classifier.find(kArch, at + 2)) {
    classifier.replace(at, kArch.size(), "64");
  }
  // A name made only of white space was trimmed to nothing and counts as no natives.
  if (classifier.empty()) return std::nullopt;
  return classifier;
}

}  // namespace tessary::core
