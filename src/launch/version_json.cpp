/*
 * Finds the version description that fits a server profile, loads it with the chain of parents it
 * inherits from, and merges that chain into one value. The chain is kept as a list with the child
 * first and the root last, and the merging, the client jar names and the root id all depend on
 * that order. A level that cannot be read or parsed makes the whole load give nothing, whereas
 * during the search it only counts as a description without a parent.
 */
#include "launch/version_json.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "base/path_text.hpp"
#include "base/text_case.hpp"
#include "base/text_trim.hpp"
#include "core/version_choice.hpp"
#include "launch/path_names.hpp"
#include "model/json_text_reader.hpp"
#include "platform/file_links.hpp"
#include "platform/files.hpp"

namespace tessary::launch {

namespace {

namespace fs = std::filesystem;

std::string lowered_trimmed(const std::optional<std::string>& text) {
  return text ? base::trim_lower_unicode(*text) : std::string();
}

// The description named after its folder: for versions/abc this is versions/abc/abc.json.
fs::path own_json(const fs::path& folder) {
  return folder / base::path_from_utf8(base::utf8_of(folder.filename()) + ".json");
}

// The real folders (not links) in the versions folder, in byte order; entries
// that cannot be read are skipped.
std::vector<fs::path> version_folders(const fs::path& versions) {
  std::vector<fs::path> sorted;
  std::error_code ec;
  fs::directory_iterator it(versions, ec);
  if (ec) return sorted;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A listing that fails midway keeps the folders found so far.
    if (ec) break;
    std::error_code type_ec;
    if (platform::entry_type(*it, type_ec) == fs::file_type::directory && !type_ec) {
      insert_version_dir_sorted(sorted, it->path());
    }
  }
  return sorted;
}

}  // namespace

void insert_version_dir_sorted(std::vector<fs::path>& sorted, fs::path dir) {
  // upper_bound puts a path after any equal ones and keeps the vector sorted, provided it was
  // sorted before the call.
  const auto at = std::upper_bound(sorted.begin(), sorted.end(), dir);
  sorted.insert(at, std::move(dir));
}

std::optional<fs::path> find_version_json(const fs::path& data_dir, const model::ServerProfile& profile) {
  const std::string loader = lowered_trimmed(profile.loader);
  const std::string mc = lowered_trimmed(profile.minecraft_version);
  const fs::path versions = data_dir / "versions";
  if (!path_present(versions)) return std::nullopt;
  // Without a loader, the game version alone can name the folder: "1.20.1" gives
  // versions/1.20.1/1.20.1.json. The name used here is trimmed and lowercased, and it must be a
  // plain component so that it cannot lead out of the versions folder. When that file is absent,
  // the scan below decides.
  if (!mc.empty() && loader.empty() && is_plain_path_component(mc)) {
    const fs::path direct = versions / base::path_from_utf8(mc) / base::path_from_utf8(mc + ".json");
    if (path_present(direct)) return direct;
  }
  // The folders that hold their own description take part, in byte order.
  std::vector<fs::path> candidates;
  std::vector<std::string> names;
  for (fs::path& folder : version_folders(versions)) {
    fs::path candidate = own_json(folder);
    if (!path_present(candidate)) continue;
    // names and candidates grow together, so the index chosen from names also picks the path in
    // candidates.
    names.push_back(base::utf8_of(folder.filename()));
    candidates.push_back(std::move(candidate));
  }
  const auto chosen = core::choose_version_description(
      names, profile.loader.value_or(""), profile.minecraft_version.value_or(""),
      [&](std::size_t i) -> std::optional<std::string> {
        auto text = platform::read_file(candidates[i]);
        if (!text || !json::is_valid_utf8(*text)) return std::nullopt;
        auto value = json::parse(*text);
        return value ? path_component_member(*value, "inheritsFrom") : std::nullopt;
      });
  if (!chosen) return std::nullopt;
  return candidates[*chosen];
}

std::optional<std::vector<json::Value>> load_version_levels(const fs::path& path, const fs::path& data_dir, int depth) {
  std::vector<json::Value> levels;
  fs::path next = path;
  for (int level = depth;; ++level) {
    // The depth limit also ends a chain that loops, such as a description naming itself as its
    // parent. Starting from depth 0, at most kMaxInheritDepth + 1 levels are read; a longer chain
    // gives nothing, not a shortened list.
    if (level > kMaxInheritDepth) return std::nullopt;
    auto text = platform::read_file(next);
    if (!text || !json::is_valid_utf8(*text)) return std::nullopt;
    auto value = json::parse(*text);
    if (!value) return std::nullopt;
    // The parent's name is taken as its own string before the value is moved into levels.
    const auto parent_name = path_component_member(*value, "inheritsFrom");
    levels.push_back(std::move(*value));
    if (!parent_name) return levels;
    next = data_dir / "versions" / base::path_from_utf8(*parent_name) / base::path_from_utf8(*parent_name + ".json");
  }
}

std::optional<json::Value> load_version_json(const fs::path& path, const fs::path& data_dir, int depth) {
  auto levels = load_version_levels(path, data_dir, depth);
  if (!levels) return std::nullopt;
  return merge_version_levels(*levels);
}

json::Value merge_version_levels(std::vector<json::Value> levels) {
  // The list must not be empty. Merging starts at the root and works towards the child: with
  // levels {child, parent, root}, root is first merged with parent, and that result with child.
  json::Value merged = std::move(levels.back());
  for (std::size_t i = levels.size() - 1; i > 0; --i)
    merged = merge_version_json(std::move(merged), std::move(levels[i - 1]));
  return merged;
}

std::optional<LoadedVersion> load_version(const fs::path& path, const fs::path& data_dir) {
  auto levels = load_version_levels(path, data_dir, 0);
  if (!levels) return std::nullopt;
  LoadedVersion version;
  // merge_version_levels takes its list by value, so this call works on a copy; it has to come
  // before the move below, which empties the source.
  version.merged = merge_version_levels(*levels);
  version.levels = std::move(*levels);
  return version;
}

std::vector<std::string> client_jar_names(const LoadedVersion& version) {
  std::vector<std::string> names;
  for (const json::Value& level : version.levels) {
    for (std::string_view key : {"jar", "id"}) {
      auto name = path_component_member(level, key);
      // The first occurrence keeps its place, so a child's names precede its parents', and within
      // a level "jar" precedes "id". A child with id "a" over a parent with jar "b" and id "b"
      // gives a, b.
      if (name && std::find(names.begin(), names.end(), *name) == names.end()) names.push_back(std::move(*name));
    }
  }
  return names;
}

std::optional<std::string> root_version_id(const LoadedVersion& version) {
  if (version.levels.empty()) return std::nullopt;
  // The last level is the one that names no usable parent.
  return trimmed_text_member(version.levels.back(), "id");
}

std::optional<std::int64_t> java_major_version(const LoadedVersion& version) {
  const json::Value* java = version.merged.get("javaVersion");
  const json::Value* major = java != nullptr ? java->get("majorVersion") : nullptr;
  // A missing "javaVersion" or "majorVersion" gives none, as does a value that as_i64 does not
  // accept.
  return major != nullptr ? major->as_i64() : std::nullopt;
}

}  // namespace tessary::launch
