#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "core/target_platform.hpp"
#include "model/assembly_records.hpp"
#include "model/json_value.hpp"

// The game's version description inside the assembly manifest: the platform
// filter of manifest files, the search for the description's entry, and the
// download entries made from the fetched description (client jar, logging
// configuration, libraries), which are then planned like the manifest's own
// files. Pure computation on JSON values and texts.
namespace tessary::sync {

// Copies of the objects of `entries` whose non-blank "path" suits the platform
// (an object without a usable "path" is kept); other values are dropped.
std::vector<json::Value> filter_platform_files(const std::vector<json::Value>& entries,
                                               const core::TargetPlatform& platform = core::current_platform());
// The same objects moved out of `entries`, in place, with no copies.
std::vector<json::Value> filter_platform_files(std::vector<json::Value>&& entries,
                                               const core::TargetPlatform& platform = core::current_platform());

// One version description that the manifest lists: an entry whose
// lower-cased path ends with ".json" and holds "/versions/" or begins with
// "versions/". Its name is the folder that holds the file (the name of
// versions/<name>/<name>.json), its URL the entry's, trimmed.
struct VersionDescriptionEntry {
  std::string name;
  std::string url;
};

// The manifest's version descriptions with a URL, ordered by name in byte
// order (entries of one name in the manifest's order). An entry that is no
// object or has no text "path", or a description without a text "url", ends
// the search with none; a description whose URL is blank is passed over.
std::optional<std::vector<VersionDescriptionEntry>> version_description_entries(const std::vector<json::Value>& entries);

// The profile's game among those descriptions, by the rule the launch
// chooses by (core::choose_version_description); `parent_of(i)` gives the
// "inheritsFrom" of the i-th, fetched when the rule needs it.
std::optional<std::size_t> choose_version_entry(
    const std::vector<VersionDescriptionEntry>& descriptions, const model::ServerProfile& profile,
    const std::function<std::optional<std::string>(std::size_t)>& parent_of);

// The URL of the profile's version description among the manifest entries,
// chosen as choose_version_entry chooses without reading any description.
std::optional<std::string> find_version_metadata_url(const std::vector<json::Value>& entries,
                                                     const model::ServerProfile& profile);

// Appends the download entries of the description ({"path", "url",
// "sha256", "sha1", "size"}) that the list does not hold yet: the client jar, the
// logging configuration, then the libraries that suit the current platform.
// Fails with "version metadata is not an object", leaving the list as it was.
Status parse_version_metadata(std::vector<json::Value>& entries, const json::Value& description);

// The same for a description and those it inherits from (`levels`, the
// chosen one first, each one's parent after it), merged as the launch merges
// them: the client jar (when the chosen description has none of its own, the
// nearest ancestor's, placed at versions/<jar>/<jar>.jar, the chosen one's
// "jar" or else its "id", where the game's own arguments name it), the
// logging configuration, then every library of the chain whose rules allow
// `platform` and whose path suits `paths`, with its natives jar for the
// system (its "natives" classifier, from "downloads"."classifiers" or by its
// coordinate). A path already listed, compared relative to the build location
// (`build_prefix`, strip_leading_slashes) and normalized, is not listed again:
// the manifest's own entry stands. Fails with "version metadata is not an
// object" when a level is not an object, leaving the list as it was.
Status expand_version_descriptions(std::vector<json::Value>& entries, const std::vector<json::Value>& levels,
                                   const std::optional<std::string>& build_prefix,
                                   const core::LaunchPlatform& platform = core::kThisPlatform,
                                   const core::TargetPlatform& paths = core::current_platform());

// The "inheritsFrom" of a description when it is one plain path component
// (trimmed, not blank, no "/", "\" or NUL, neither "." nor ".."); else none.
std::optional<std::string> version_parent(const json::Value& description);

// The path of the profile's `buildUrl` without its slashes at both ends, when
// the URL parses as absolute; the prefix that manifest paths may carry.
std::optional<std::string> build_url_path_prefix(const model::ServerProfile& profile);

// A manifest entry's path relative to the build location: trimmed, leading
// "/" removed, then the build URL's path prefix followed by "/" removed
// (byte-exact). May be empty.
std::string strip_leading_slashes(std::string_view path, const model::ServerProfile& profile);
// The same with the prefix worked out beforehand.
std::string strip_leading_slashes(std::string_view path, const std::optional<std::string>& build_prefix);
// The same as a part of `path`.
std::string_view leading_slashes_stripped(std::string_view path, const std::optional<std::string>& build_prefix);

}  // namespace tessary::sync
