#pragma once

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

// The URL of the version description among the manifest entries: the first
// entry whose lower-cased path contains "/versions/" and ends with ".json" and
// names the profile's loader (and its Minecraft version, when set), else the
// first such entry with a URL. An entry that is no object, has no text
// "path", or is a candidate without a text "url" ends the search with none.
std::optional<std::string> find_version_metadata_url(const std::vector<json::Value>& entries,
                                                     const model::ServerProfile& profile);

// Appends the download entries of the description ({"path", "url",
// "sha256", "sha1", "size"}) that the list does not hold yet: the client jar, the
// logging configuration, then the libraries that suit the current platform.
// Fails with "version metadata is not an object", leaving the list as it was.
Status parse_version_metadata(std::vector<json::Value>& entries, const json::Value& description);

// The path of the profile's `buildUrl` without its slashes at both ends, when
// the URL parses as absolute; the prefix that manifest paths may carry.
std::optional<std::string> build_url_path_prefix(const model::ServerProfile& profile);

// A manifest entry's path relative to the build location: trimmed, leading
// "/" removed, then the build URL's path prefix followed by "/" removed
// (byte-exact). May be empty.
std::string strip_leading_slashes(std::string_view path, const model::ServerProfile& profile);
// The same with the prefix worked out beforehand.
std::string strip_leading_slashes(std::string_view path, const std::optional<std::string>& build_prefix);

}  // namespace tessary::sync
