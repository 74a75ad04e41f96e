/*
 * Picks one version description by trying rules from the strictest to the loosest and returning at
 * the first that fits. Names are compared mostly in lower-cased copies that share their indexes
 * with the originals; parents are asked for only once the name rules have failed.
 */
#include "core/version_choice.hpp"

#include <algorithm>
#include <unordered_map>

#include "base/text_case.hpp"

namespace tessary::core {

namespace {

// How many "inheritsFrom" steps are followed before a chain counts as broken.
constexpr int kMaxChainSteps = 8;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::optional<std::size_t> choose_version_description(
    const std::vector<std::string>& names, std::string_view loader_text, std::string_view version_text,
    const std::function<std::optional<std::string>(std::size_t)>& parent_of) {
  if (names.empty()) return std::nullopt;
  const std::string loader = base::trim_lower_unicode(loader_text);
  const std::string mc = base::trim_lower_unicode(version_text);
  std::vector<std::string> lowered;
  lowered.reserve(names.size());
  for (const std::string& name : names) lowered.push_back(base::to_lower_unicode(name));
  // Gives the lowest index that fits, so the order of the names settles ties.
  const auto first = [&](auto&& fits) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < lowered.size(); ++i) {
      if (fits(i)) return i;
    }
    return std::nullopt;
  };

  // Containment alone could pick wrongly: for version "1.8", the names "1.21.8" and "1.8" both
  // contain it, and the first would win.
  if (loader.empty() && !mc.empty()) {
    if (auto exact = first([&](std::size_t i) { return names[i] == mc; })) return exact;
  }
  if (auto both = first([&](std::size_t i) {
        return (loader.empty() || contains(lowered[i], loader)) && (mc.empty() || contains(lowered[i], mc));
      })) {
    return both;
  }
  // Without a loader the chain is not consulted: a version found in no name gives the first
  // description.
  if (loader.empty()) return 0;
  if (auto named = first([&](std::size_t i) { return contains(lowered[i], loader); })) return named;
  if (mc.empty()) return 0;

  // The chains: every description's parent, to tell which are inherited from.
  std::unordered_map<std::string, std::size_t> index_of;
  for (std::size_t i = 0; i < names.size(); ++i) index_of.emplace(names[i], i);
  std::vector<std::optional<std::string>> parents(names.size());
  // All parents are fetched up front, because telling whether one description is inherited from
  // needs the parents of all the others.
  for (std::size_t i = 0; i < names.size(); ++i) parents[i] = parent_of(i);
  const auto inherited = [&](std::size_t i) {
    return std::any_of(parents.begin(), parents.end(),
                       [&](const std::optional<std::string>& parent) { return parent == names[i]; });
  };
  // Compares the name itself, then up to eight ancestors; the limit also ends a chain that loops.
  // The comparison comes before the lookup, so a parent missing from the names can still match.
  const auto reaches_version = [&](std::size_t i) {
    std::optional<std::string> name = names[i];
    for (int step = 0; name && step <= kMaxChainSteps; ++step) {
      if (base::to_lower_unicode(*name) == mc) return true;
      const auto at = index_of.find(*name);
      if (at == index_of.end()) return false;
      name = parents[at->second];
    }
    return false;
  };
  // With loader "neoforge", version "1.21.1" and names "1.21.1" and "custom", where "custom"
  // inherits from "1.21.1", the first is skipped as inherited and index 1 is returned.
  if (auto leaf = first([&](std::size_t i) { return !inherited(i) && reaches_version(i); })) return leaf;
  return 0;
}

}  // namespace tessary::core
