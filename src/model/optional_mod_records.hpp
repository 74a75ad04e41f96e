/*
 * Declares an optional mod, the files it consists of and the view that lists mods beside the
 * selected ones, with the functions that turn them to and from JSON. An OptionalMod owns its
 * OptionalModFile records by value, and a view owns its mods in the same way. Optional members
 * keep "not given" apart from an empty or zero value, which code reading them has to respect.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "model/json_record.hpp"

namespace tessary::model {

// One file of an optional mod.
struct OptionalModFile {
  std::optional<std::string> path;
  std::string url;
  std::optional<std::string> sha256;
  // Unset means no size was given; 0 is a size that was given.
  std::optional<std::uint64_t> size;
  std::optional<std::string> mode;
  // Three states, as for the two flags below: unset, false and true. Equality keeps them apart, so
  // unset does not equal false.
  std::optional<bool> seed;
  std::optional<bool> install_once;
  std::optional<bool> preserve;

  bool operator==(const OptionalModFile&) const = default;
  static const json::RecordTable<OptionalModFile>& json_table();
  static constexpr unsigned json_ops = json::kFromValue | json::kWriteCompact;
};

// An optional mod that the network offers for its assemblies.
struct OptionalMod {
  std::string id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> category;
  std::optional<std::string> image_url;
  std::optional<std::vector<std::string>> profiles;
  std::vector<OptionalModFile> files;
  std::optional<std::string> mode;
  std::optional<bool> seed;
  std::optional<bool> install_once;
  std::optional<bool> preserve;

  bool operator==(const OptionalMod&) const = default;
  static const json::RecordTable<OptionalMod>& json_table();
  static constexpr unsigned json_ops = json::kFromValue | json::kWriteCompact;
};

// The result of `get_optional_mods`.
struct OptionalModsView {
  std::vector<OptionalMod> mods;
  std::vector<std::string> selected;

  static const json::RecordTable<OptionalModsView>& json_table();
  // Without kFromValue, unlike the two records above: a view is only written.
  static constexpr unsigned json_ops = json::kWriteCompact;
};

Result<OptionalMod> deserialize_optional_mod_from_value(const json::Value& value);
Result<OptionalModFile> deserialize_optional_mod_file_from_value(const json::Value& value);
void serialize_optional_mod(const OptionalMod& mod, std::string& out);
void serialize_optional_mod_file(const OptionalModFile& file, std::string& out);
// The whole compact result of `get_optional_mods`.
std::string optional_mods_view_response_body(OptionalModsView view);

}  // namespace tessary::model
