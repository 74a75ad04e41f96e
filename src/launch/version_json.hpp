#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "model/assembly_records.hpp"
#include "model/json_value.hpp"

namespace tessary::launch {

// The game's version description: found in the `versions` folder of the
// assembly's data folder (versions/<name>/<name>.json), read, and merged with
// the descriptions it inherits from, so that the launch works on one value.

// How many "inheritsFrom" steps a description may take (nine files at most).
inline constexpr int kMaxInheritDepth = 8;

// The description file for the profile, or none. The direct candidate
// versions/<mc>/<mc>.json (mc the profile's minecraftVersion trimmed and
// lower-cased) is taken first when the profile names no loader; then the
// version folders (real folders, not links) in byte order of their names: the
// first whose lower-cased name contains the loader and the version, then the
// first at all, that holds <folder>/<folder>.json. A version that is not one
// plain path component gives no direct candidate.
std::optional<std::filesystem::path> find_version_json(const std::filesystem::path& data_dir,
                                                       const model::ServerProfile& profile);

// Inserts a folder into a list kept in the order of find_version_json.
void insert_version_dir_sorted(std::vector<std::filesystem::path>& sorted, std::filesystem::path dir);

// The description at `path` merged over its ancestors (each named by
// "inheritsFrom", trimmed, as versions/<parent>/<parent>.json of the data
// folder); none when a file cannot be read, is not UTF-8 (a byte-order mark
// included) or not one JSON value, a parent is missing, or the chain is deeper
// than kMaxInheritDepth. An "inheritsFrom" that is not one plain path
// component counts as absent.
std::optional<json::Value> load_version_json(const std::filesystem::path& path, const std::filesystem::path& data_dir,
                                             int depth);

// The child's members over the parent's: objects merged member by member,
// arrays joined (the parent's elements first), anything else taken from the
// child. When either is not an object, the child.
json::Value merge_version_json(json::Value parent, json::Value child);

}  // namespace tessary::launch
