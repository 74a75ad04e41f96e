/*
 * Follows a listed version description up through its parents and gathers their documents for the
 * install. choose and chain share documents_, keyed by position in listed_, so a description
 * fetched to make the choice is not downloaded again for the chain. entry, fetched and chain index
 * listed_ unchecked, so they need an index that choose has returned.
 */
#include "sync/version_chain.hpp"

#include <fmt/core.h>

#include "base/path_text.hpp"
#include "core/logging.hpp"
#include "model/json_text_reader.hpp"
#include "platform/files.hpp"

namespace tessary::sync {

namespace {

// As many "inheritsFrom" steps as the launch follows.
constexpr int kMaxInheritSteps = 8;

}  // namespace

// The client and the settings are kept by reference and must outlive this object.
VersionDescriptions::VersionDescriptions(const net::HttpClient& client, const FetchJsonSettings& settings,
                                         const std::vector<json::Value>& entries, std::filesystem::path data_dir)
    : client_(client),
      settings_(settings),
      listed_(version_description_entries(entries)),
      data_dir_(std::move(data_dir)) {}

Result<const json::Value*> VersionDescriptions::fetched(std::size_t index) {
  // std::map does not move its elements on insertion, so pointers handed out earlier stay valid as
  // more documents arrive. A failed fetch is not stored and would be tried again.
  if (auto found = documents_.find(index); found != documents_.end()) return &found->second;
  json::Value document = TRY(fetch_json_required(client_, entry(index).url, settings_));
  return &documents_.emplace(index, std::move(document)).first->second;
}

Result<std::optional<std::size_t>> VersionDescriptions::choose(const model::ServerProfile& profile) {
  if (!listed_ || listed_->empty()) return std::nullopt;
  // The callback can only answer with a parent or none, so the first error is kept here. Later
  // callbacks return at once without another request, and the choice made on incomplete answers is
  // dropped below.
  std::optional<Error> failed;
  const auto chosen = choose_version_entry(*listed_, profile, [&](std::size_t i) -> std::optional<std::string> {
    if (failed) return std::nullopt;
    auto document = fetched(i);
    if (!document) {
      failed = std::move(document.error());
      return std::nullopt;
    }
    return version_parent(**document);
  });
  if (failed) return std::unexpected(std::move(*failed));
  return chosen;
}

Result<std::vector<json::Value>> VersionDescriptions::chain(std::size_t chosen) {
  std::vector<json::Value> levels;
  levels.push_back(*TRY(fetched(chosen)));
  std::string child = entry(chosen).name;
  for (int step = 0;; ++step) {
    const std::optional<std::string> parent = version_parent(levels.back());
    if (!parent) return levels;
    // The chosen description and eight ancestors are accepted; a ninth ancestor fails. The limit
    // also ends a chain that loops back on itself.
    if (step == kMaxInheritSteps) {
      return fail(fmt::format("version description {} inherits more than {} levels deep", entry(chosen).name,
                              kMaxInheritSteps));
    }
    std::optional<std::size_t> listed;
    // Of several entries with this name the first is taken, which is the earliest in the manifest.
    for (std::size_t i = 0; i < listed_->size(); ++i) {
      if ((*listed_)[i].name == *parent) {
        listed = i;
        break;
      }
    }
    if (listed) {
      core::log_line_owned(fmt::format("version metadata parent={} url={}", *parent, entry(*listed).url));
      levels.push_back(*TRY(fetched(*listed)));
    } else {
      const std::filesystem::path placed =
          data_dir_ / "versions" / base::path_from_utf8(*parent) / base::path_from_utf8(*parent + ".json");
      // A document read from disk has no index in listed_, so it is not cached and is read again
      // on each call.
      auto text = platform::read_file(placed);
      if (!text) {
        return fail(fmt::format("version description {} inherits from {}, which the assembly manifest does not list",
                                child, *parent));
      }
      auto value = json::parse(*text);
      if (!value) {
        return fail(fmt::format("failed to parse version description {}", base::utf8_of(placed)),
                    Error(value.error().text()));
      }
      core::log_line_owned(fmt::format("version metadata parent={} path={}", *parent, base::utf8_of(placed)));
      levels.push_back(std::move(*value));
    }
    // Kept so that the error about an unlisted parent names the description that asked for it.
    child = *parent;
  }
}

}  // namespace tessary::sync
