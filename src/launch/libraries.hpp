#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"
#include "core/target_platform.hpp"
#include "launch/unpack_limits.hpp"
#include "model/json_value.hpp"

namespace tessary::launch {

// The library tree of an assembly's data folder: native jars unpacked into
// the natives folder, and the ordered classpath of the game.

// The native jars below the libraries folder (names ending ".jar" that hold
// "-natives-", both case-sensitive), depth first in the file system's listing
// order; links are not followed. A missing folder gives an empty list; a
// folder that cannot be listed fails with "failed to read {folder}", an entry
// that cannot be read with the system's error.
Result<std::vector<std::filesystem::path>> list_native_jars(const std::filesystem::path& libraries_dir);
// The recursive step of list_native_jars, appending to `out`.
Status walk_native_jars(const std::filesystem::path& dir, std::vector<std::filesystem::path>& out);

// Unpacks one native jar into the natives folder, keeping its inner folders;
// META-INF/, names that begin with one of `exclude` and names that would land
// outside the folder are skipped, and no entry becomes a link. At most
// `limits` entries and bytes are unpacked, and of entries sharing their data
// only the first is unpacked. "failed to open {jar}", "failed to open zip archive {jar}",
// "failed to create {target}" with the cause; other failures are the archive
// reader's, the limits' or the system's error.
Status extract_natives_jar(const std::filesystem::path& jar, const std::filesystem::path& natives_dir,
                           std::vector<std::string> exclude = {}, UnpackLimits limits = {});

// The "extract"."exclude" prefixes of the description's libraries, by the
// text of each native jar path the library may have put below the libraries
// folder (its artifact, its classifiers, its coordinate with each natives
// classifier).
using NativeExcludes = std::map<std::string, std::vector<std::string>>;
NativeExcludes native_jar_excludes(const json::Value& description, const std::filesystem::path& libraries_dir);

// The jars the classpath takes from the description's libraries, in order:
// those the rules allow here, by "downloads"."artifact"."path", else by the
// coordinate in "name", without natives-only libraries (a "natives" map and no
// artifact). A later library of the same group:artifact and classifier (the
// child's, after the merge) takes the place of an earlier one.
std::vector<std::filesystem::path> classpath_library_jars(const json::Value& description,
                                                          const std::filesystem::path& libraries_dir,
                                                          const core::LaunchPlatform& platform = core::kThisPlatform);

// Those of classpath_library_jars that are not on disk, leaving out jars whose
// paths name another system (the sync does not fetch them): the rules are
// read for `platform`, the paths' words for `paths`.
std::vector<std::filesystem::path> missing_libraries(const json::Value& description,
                                                     const std::filesystem::path& libraries_dir,
                                                     const core::LaunchPlatform& platform = core::kThisPlatform,
                                                     const core::TargetPlatform& paths = core::current_platform());

// "missing library {path}, …" with the first three paths of missing_libraries
// and " and {n} more" after them; nothing when none is missing.
Status refuse_missing_libraries(const json::Value& description, const std::filesystem::path& libraries_dir,
                                const core::LaunchPlatform& platform = core::kThisPlatform,
                                const core::TargetPlatform& paths = core::current_platform());

// The classpath: the jars of classpath_library_jars that exist, in order; when
// none exists, every non-native jar of the libraries tree; then client.jar and
// <file name>.jar beside the description, and the first client jar
// versions/<name>/<name>.jar that exists of `client_jar_names` (the "jar" and
// "id" of each level of the chain, client_jar_names of version_json.hpp).
// Each entry once, compared as text. Paths from the description that are not
// relative paths inside the libraries folder are left out.
Result<std::vector<std::string>> collect_classpath(const std::filesystem::path& data_dir,
                                                   const std::filesystem::path& version_json_path,
                                                   const json::Value& description,
                                                   const std::vector<std::string>& client_jar_names);
// The same, also giving the client jars it put on the classpath (as their
// entries' texts), in order.
Result<std::vector<std::string>> collect_classpath(const std::filesystem::path& data_dir,
                                                   const std::filesystem::path& version_json_path,
                                                   const json::Value& description,
                                                   const std::vector<std::string>& client_jar_names,
                                                   std::vector<std::string>& client_jars);
// The same with the client jar names of a description without its chain: its
// "jar" and "id" (plain path components only).
Result<std::vector<std::string>> collect_classpath(const std::filesystem::path& data_dir,
                                                   const std::filesystem::path& version_json_path,
                                                   const json::Value& description);

// Appends the path's text (invalid UTF-8 replaced) when the path exists and
// the text is not in `seen` yet.
void push_existing_unique(std::vector<std::string>& classpath, std::unordered_set<std::string>& seen,
                          const std::filesystem::path& path);

// Appends every non-native jar below the folder whose text is not in `seen`
// yet, walked like list_native_jars.
Status collect_library_jars_fallback(const std::filesystem::path& dir, std::vector<std::string>& classpath,
                                     std::unordered_set<std::string>& seen);

// The classpath as the game's command line takes it: the entries joined with
// the platform's separator. An entry that holds the separator would split
// into two and fails with "classpath entry holds the path separator '{}': {entry}".
Result<std::string> join_classpath(const std::vector<std::string>& entries, char separator);

}  // namespace tessary::launch
