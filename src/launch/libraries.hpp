#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"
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
// META-INF/ and names that would land outside the folder are skipped, and no
// entry becomes a link. "failed to open {jar}", "failed to open zip archive
// {jar}", "failed to create {target}" with the cause; other failures are the
// archive reader's or the system's error.
Status extract_natives_jar(const std::filesystem::path& jar, const std::filesystem::path& natives_dir);

// The classpath: the jars of the description's "libraries" that their rules
// allow and that exist (by "downloads"."artifact"."path", else by the maven
// coordinate in "name"), in description order; when none exists, every
// non-native jar of the libraries tree; then client.jar and <file name>.jar
// beside the description, versions/<jar>/<jar>.jar and versions/<id>/<id>.jar.
// Each entry once, compared as text. Paths from the description that are not
// relative paths inside the libraries folder, and "jar" or "id" values that are
// not one plain path component, are left out.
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
