#pragma once

#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/version_merge.hpp"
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
// lower-cased) is taken first when the profile names no loader; otherwise the
// version folders (real folders, not links) that hold <folder>/<folder>.json,
// in byte order of their names, are chosen among by
// core::choose_version_description: the loader's description (by its name,
// else by its chain of "inheritsFrom" reaching the version), else the first.
// A version that is not one plain path component gives no direct candidate.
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

// The descriptions of the chain, the one at `path` first and the root (the
// one that inherits from nothing) last; none as for load_version_json.
std::optional<std::vector<json::Value>> load_version_levels(const std::filesystem::path& path,
                                                            const std::filesystem::path& data_dir, int depth);

// The levels (child first, as load_version_levels gives them, at least one)
// merged from the root down.
json::Value merge_version_levels(std::vector<json::Value> levels);

// A loaded description: the merged value, and the levels it was merged from,
// whose own "jar" and "id" the merge hides.
struct LoadedVersion {
  json::Value merged;
  std::vector<json::Value> levels;
};
std::optional<LoadedVersion> load_version(const std::filesystem::path& path, const std::filesystem::path& data_dir);

// The names a client jar may go by, versions/<name>/<name>.jar: the "jar",
// then the "id", of each level from the child up to the root (plain path
// components only, each once).
std::vector<std::string> client_jar_names(const LoadedVersion& version);

// The "id" of the root of the chain, trimmed, when not blank.
std::optional<std::string> root_version_id(const LoadedVersion& version);

// "javaVersion"."majorVersion" of the merged description (the nearest level
// that has it), when it is a whole number.
std::optional<std::int64_t> java_major_version(const LoadedVersion& version);

// The child's members over the parent's (core/version_merge.hpp).
using core::merge_version_json;

}  // namespace tessary::launch
