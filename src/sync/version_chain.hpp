#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "model/assembly_records.hpp"
#include "model/json_value.hpp"
#include "net/http_client.hpp"
#include "sync/fetch_json.hpp"
#include "sync/version_metadata.hpp"

// The version descriptions that an install reads: the one the launch will
// start, chosen among those the assembly manifest lists, and every one it
// inherits from, so that the files of the whole chain are fetched.
namespace tessary::sync {

class VersionDescriptions {
 public:
  // The manifest's descriptions among `entries` (version_description_entries);
  // a parent that the manifest does not list is looked for in the data
  // folder's versions folder, where an earlier install or the network placed it.
  VersionDescriptions(const net::HttpClient& client, const FetchJsonSettings& settings,
                      const std::vector<json::Value>& entries, std::filesystem::path data_dir);

  // The profile's description (choose_version_entry), none when the manifest
  // lists none. Descriptions are fetched only when the rule needs their
  // chains; a fetch that fails then fails the choice.
  Result<std::optional<std::size_t>> choose(const model::ServerProfile& profile);

  const VersionDescriptionEntry& entry(std::size_t index) const { return (*listed_)[index]; }

  // The chosen description and its ancestors, child first. Fails when a
  // description cannot be fetched or read, when a parent is neither listed
  // nor in the versions folder ("version description {} inherits from {},
  // which the assembly manifest does not list"), and when the chain is longer
  // than the launch follows ("version description {} inherits more than 8
  // levels deep").
  Result<std::vector<json::Value>> chain(std::size_t chosen);

 private:
  Result<const json::Value*> fetched(std::size_t index);

  const net::HttpClient& client_;
  const FetchJsonSettings& settings_;
  std::optional<std::vector<VersionDescriptionEntry>> listed_;
  std::filesystem::path data_dir_;
  std::map<std::size_t, json::Value> documents_;
};

}  // namespace tessary::sync
