#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "model/assembly_records.hpp"
#include "model/json_value.hpp"

// The game's version description inside the assembly manifest: the platform
// filter of manifest files, the search for the description's entry, and the
// download entries made from the fetched description (client jar, logging
// configuration, libraries), which are then planned like the manifest's own
// files. Pure computation on JSON values and texts.
namespace tessary::sync {

enum class PlatformOs { Windows, MacOs, Linux };
enum class PlatformArch { X64, Arm64, X86, Arm32 };

struct TargetPlatform {
  PlatformOs os = PlatformOs::Linux;
  PlatformArch arch = PlatformArch::X64;
};

// The platform this build runs on.
TargetPlatform current_platform();

// The platform tokens of a path: the maximal runs of ASCII letters, digits and
// "_" in its lower-cased form.
std::vector<std::string> path_tokens(std::string_view path);

// Whether a path suits the platform by the words in it: a word of the
// platform's own system passes the system test, else any other system's word
// fails it; the same for the architecture ("x86" then "64" is x64, "arm" then
// "64" is 64-bit ARM). A path without such words suits every platform.
bool is_platform_path(std::string_view path, const TargetPlatform& platform);
bool is_current_platform_path(std::string_view path);

// Copies of the objects of `entries` whose non-blank "path" suits the platform
// (an object without a usable "path" is kept); other values are dropped.
std::vector<json::Value> filter_platform_files(const std::vector<json::Value>& entries,
                                               const TargetPlatform& platform = current_platform());
// The same objects moved out of `entries`, in place, with no copies.
std::vector<json::Value> filter_platform_files(std::vector<json::Value>&& entries,
                                               const TargetPlatform& platform = current_platform());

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

// A library coordinate "group:artifact:version[:classifier[:extension]]" as a
// relative jar path: org.lwjgl:lwjgl:3.3.3:natives-linux gives
// org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar. None with fewer than
// three pieces.
std::optional<std::string> maven_path(std::string_view coordinate);

// The coordinate split at every ":" (empty pieces kept).
std::vector<std::string_view> split_maven_coordinate(std::string_view coordinate);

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
