/*
 * Finds the version description that fits a profile among the manifest's JSON entries, and turns a
 * fetched description into further download entries. version_description_entries gathers the
 * candidates and choose_version_entry picks one; once the caller has the documents,
 * expand_version_descriptions merges them and appends to the caller's list. Its additions go
 * through DownloadList, which remembers the paths already present so that the first entry for a
 * path stands. The prefix functions at the end give the relative form of a path on which that
 * comparison rests.
 */
#include "sync/version_metadata.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <unordered_set>

#include "base/text_case.hpp"
#include "core/version_choice.hpp"
#include "core/version_merge.hpp"
#include "core/version_rules.hpp"
#include "base/text_trim.hpp"
#include "core/game_folders.hpp"
#include "model/json_members.hpp"
#include "net/url.hpp"
#include "sync/relative_path.hpp"

namespace tessary::sync {

namespace {

// A missing value, a value that is not text and an empty text all come out as an empty view, so
// callers need one test for the three. The view points into the JSON value and must not outlive
// it.
std::string_view text_or_empty(const json::Value* value) {
  const auto text = value != nullptr ? value->string_if() : std::nullopt;
  return text.has_value() ? std::string_view(*text) : std::string_view();
}

// A member of another kind counts as absent, which lets callers step down through nested objects
// with one null test for each level.
const json::Value* object_member(const json::Value& value, std::string_view key) {
  const json::Value* member = value.get(key);
  return member != nullptr && member->is_object() ? member : nullptr;
}

// The entries being extended and the paths they hold, each as the plan will
// key it: relative to the build location and normalized.
class DownloadList {
 public:
  // Both arguments are kept by reference and must outlive the list. Paths already in the entries
  // are recorded first, so that the manifest's own files take precedence over what is added later.
  DownloadList(std::vector<json::Value>& entries, const std::optional<std::string>& build_prefix)
      : entries_(entries), build_prefix_(build_prefix) {
    for (const json::Value& entry : entries) {
      if (!entry.is_object()) continue;
      if (auto path = json::trimmed_text_member(entry, "path")) seen_.emplace(key_of(*path));
    }
  }

  // Appends {"path", "url", "sha256" and "sha1" (when non-blank), "size"
  // (when above 0)} unless the path or the URL is blank or the path is
  // already listed.
  void add(std::string_view path, std::string_view url, const json::Value* sha256, const json::Value* sha1,
           const json::Value* size) {
    // Trimming comes before the emptiness test and the key, so a path of spaces is refused and "
    // a.jar" counts as the same file as "a.jar".
    path = base::trim_unicode(path);
    url = base::trim_unicode(url);
    if (path.empty() || url.empty()) return;
    std::string key = key_of(path);
    if (seen_.contains(key)) return;
    json::Object entry{{"path", path}, {"url", url}};
    const std::string_view digest = base::trim_unicode(text_or_empty(sha256));
    // Digests are stored in lower case, so the spelling in the description does not matter to a
    // byte-wise comparison.
    if (!digest.empty()) entry.insert_or_assign("sha256", base::to_lower_unicode(digest));
    const std::string_view digest1 = base::trim_unicode(text_or_empty(sha1));
    if (!digest1.empty()) entry.insert_or_assign("sha1", base::to_lower_unicode(digest1));
    if (size != nullptr) {
      // A size that is not usable is left out, while the entry itself is still added.
      if (auto bytes = size->as_i64(); bytes && *bytes > 0) entry.insert_or_assign("size", *bytes);
    }
    // Recorded together with the entry, so a second library that leads to the same path is ignored
    // and the earlier one stands.
    seen_.emplace(std::move(key));
    entries_.emplace_back(std::move(entry));
  }

  // The same with the URL, digest and size of one object of the description.
  void add_from(std::string_view path, const json::Value& source) {
    add(path, text_or_empty(source.get("url")), source.get("sha256"), source.get("sha1"), source.get("size"));
  }

 private:
  std::string key_of(std::string_view path) const {
    // With the build prefix "pack", a manifest path "/pack/libraries/a.jar" is reduced to
    // "libraries/a.jar" before it is normalized, and so meets the path that a library would add.
    return normalize_relative_path(strip_leading_slashes(path, build_prefix_));
  }

  std::vector<json::Value>& entries_;
  const std::optional<std::string>& build_prefix_;
  std::unordered_set<std::string> seen_;
};

// What the libraries of a description may put into the tree on one system.
struct LibraryTarget {
  // The first member decides the library rules and the natives classifier, the second whether a
  // path belongs in the tree. Both are references, so a target must not outlive what it was made
  // from.
  const core::LaunchPlatform& platform;
  const core::TargetPlatform& paths;
};

// A library's jar by its coordinate, below the repository at its "url".
void add_by_coordinate(DownloadList& list, const json::Value& library, std::string_view coordinate,
                       const LibraryTarget& target) {
  // Without a repository of its own the library gives no URL to fetch from, so nothing is added.
  const json::Value* url = library.get("url");
  if (url == nullptr || !url->is_string()) return;
  const auto jar = core::maven_path(coordinate);
  if (!jar) return;
  const std::string candidate = fmt::format("libraries/{}", *jar);
  // The path is tested with its "libraries/" prefix, as it will stand in the tree.
  if (!core::is_platform_path(candidate, target.paths)) return;
  const std::string_view base = base::trim_unicode(*url->string_if());
  // A repository "repo" and one written "repo/" both give "repo/" followed by the jar's path.
  const std::string full_url = fmt::format("{}{}{}", base, base.ends_with('/') ? "" : "/", *jar);
  list.add(candidate, full_url, library.get("sha256"), library.get("sha1"), library.get("size"));
}

// One object of "downloads" with a "path": its file below libraries/.
void add_download(DownloadList& list, const json::Value& download, const LibraryTarget& target) {
  const auto path = json::trimmed_text_member(download, "path");
  if (!path) return;
  const std::string candidate = fmt::format("libraries/{}", *path);
  if (core::is_platform_path(candidate, target.paths)) list.add_from(candidate, download);
}

void add_library(DownloadList& list, const json::Value& library, const LibraryTarget& target) {
  // A library that its rules refuse adds neither its jar nor its natives.
  if (!core::item_allowed(library, nullptr, target.platform)) return;
  const json::Value* downloads = library.get("downloads");
  const json::Object* downloads_object = downloads != nullptr ? downloads->object_if() : nullptr;
  const json::Value* artifact = downloads_object != nullptr ? downloads_object->find("artifact") : nullptr;
  const auto name = json::trimmed_text_member(library, "name");
  // An artifact object settles the matter: if it lacks a usable path, the coordinate is not tried
  // in its place. A library whose "downloads" holds only classifiers goes on to the coordinate,
  // which adds something only if the library has a "url".
  if (downloads_object != nullptr && !downloads_object->empty() && artifact != nullptr && artifact->is_object()) {
    add_download(list, *artifact, target);
  } else if (name) {
    add_by_coordinate(list, library, *name, target);
  }

  // The natives jar for this system, which the launch unpacks.
  const auto classifier = core::natives_classifier(library, target.platform);
  // The natives jar is added besides the main jar, not instead of it, so one library may give two
  // entries.
  if (!classifier) return;
  const json::Value* classifiers = downloads_object != nullptr ? downloads_object->find("classifiers") : nullptr;
  const json::Value* natives = classifiers != nullptr && classifiers->is_object() ? classifiers->get(*classifier)
                                                                                  : nullptr;
  if (natives != nullptr && natives->is_object()) {
    add_download(list, *natives, target);
  } else if (name) {
    // The classifier becomes a further part of the coordinate: "a:b:1" with "natives-linux" gives
    // "a:b:1:natives-linux".
    add_by_coordinate(list, library, fmt::format("{}:{}", *name, *classifier), target);
  }
}

// The nearest level, the chosen description first, that has a client jar.
const json::Value* nearest_client(const std::vector<json::Value>& levels, std::size_t& level) {
  // `level` is also the result that tells the caller whose jar was found. When nothing is found it
  // ends at levels.size(), so it is to be used only with a non-null return.
  for (level = 0; level < levels.size(); ++level) {
    const json::Value* downloads = object_member(levels[level], "downloads");
    if (const json::Value* client = downloads != nullptr ? object_member(*downloads, "client") : nullptr) {
      return client;
    }
  }
  return nullptr;
}

bool is_plain_component(std::string_view name) {
  // The explicit length of 3 brings the NUL into the searched set; a view made from the bare
  // literal would end before it.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

json::Value merged_levels(const std::vector<json::Value>& levels) {
  // Needs at least one level, since back() on an empty vector is undefined;
  // expand_version_descriptions checks this first. The fold starts at the farthest ancestor and
  // ends with the chosen description: for child, parent and root, the parent is merged onto the
  // root, then the child onto that result.
  json::Value merged = levels.back();
  for (std::size_t i = levels.size() - 1; i > 0; --i) merged = core::merge_version_json(std::move(merged), levels[i - 1]);
  return merged;
}

}  // namespace

namespace {

bool suits_platform(const json::Value& entry, const core::TargetPlatform& platform) {
  if (!entry.is_object()) return false;
  const auto path = json::trimmed_text_member(entry, "path");
  return !path || core::is_platform_path(*path, platform);
}

// The name of a description's folder: the last folder of its path.
std::string description_name(std::string_view path) {
  // "versions/1.20.1/1.20.1.json" loses its file name, leaving "versions/1.20.1", and the part
  // after the last slash gives "1.20.1". A path with no folder gives an empty name.
  std::string_view rest = base::trim_unicode(path);
  while (rest.ends_with('/')) rest.remove_suffix(1);
  const std::size_t file = rest.rfind('/');
  if (file == std::string_view::npos) return {};
  rest = rest.substr(0, file);
  const std::size_t folder = rest.rfind('/');
  return std::string(folder == std::string_view::npos ? rest : rest.substr(folder + 1));
}

// The text must already be in lower case. The slash before "versions/" matters:
// "myversions/a.json" is not a description, while "pack/versions/a/a.json" is.
bool is_description_path(const std::string& lowered) {
  return lowered.ends_with(".json") &&
         (lowered.find("/versions/") != std::string::npos || lowered.starts_with("versions/"));
}

}  // namespace

std::vector<json::Value> filter_platform_files(const std::vector<json::Value>& entries,
                                               const core::TargetPlatform& platform) {
  std::vector<json::Value> out;
  out.reserve(entries.size());
  for (const json::Value& entry : entries) {
    if (suits_platform(entry, platform)) out.push_back(entry);
  }
  return out;
}

std::vector<json::Value> filter_platform_files(std::vector<json::Value>&& entries, const core::TargetPlatform& platform) {
  // The remaining entries keep their order. The caller's vector is moved from and should not be
  // read afterwards.
  std::erase_if(entries, [&platform](const json::Value& entry) { return !suits_platform(entry, platform); });
  return std::move(entries);
}

std::optional<std::vector<VersionDescriptionEntry>> version_description_entries(
    const std::vector<json::Value>& entries) {
  std::vector<VersionDescriptionEntry> found;
  for (const json::Value& entry : entries) {
    if (!entry.is_object()) return std::nullopt;
    const json::Value* path_value = entry.get("path");
    if (path_value == nullptr || !path_value->is_string()) return std::nullopt;
    const std::string_view path = *path_value->string_if();
    // Lower case serves only this test; the name is taken from the path as written. Since the URL
    // is looked at after it, an ordinary file without a URL does not end the search.
    if (!is_description_path(base::trim_lower_unicode(path))) continue;
    const json::Value* url_value = entry.get("url");
    if (url_value == nullptr || !url_value->is_string()) return std::nullopt;
    std::string url(base::trim_unicode(*url_value->string_if()));
    if (url.empty()) continue;
    found.push_back(VersionDescriptionEntry{description_name(path), std::move(url)});
  }
  // Indexes used by choose_version_entry and its callers refer to this sorted order, not to
  // positions in the manifest.
  std::stable_sort(found.begin(), found.end(),
                   [](const VersionDescriptionEntry& a, const VersionDescriptionEntry& b) { return a.name < b.name; });
  return found;
}

std::optional<std::size_t> choose_version_entry(
    const std::vector<VersionDescriptionEntry>& descriptions, const model::ServerProfile& profile,
    const std::function<std::optional<std::string>(std::size_t)>& parent_of) {
  // The names are copied in the same order, so the index that the rule returns, and those it
  // passes to parent_of, fit `descriptions` directly.
  std::vector<std::string> names;
  names.reserve(descriptions.size());
  for (const VersionDescriptionEntry& d : descriptions) names.push_back(d.name);
  return core::choose_version_description(names, profile.loader.value_or(""), profile.minecraft_version.value_or(""),
                                          parent_of);
}

std::optional<std::string> find_version_metadata_url(const std::vector<json::Value>& entries,
                                                     const model::ServerProfile& profile) {
  const auto descriptions = version_description_entries(entries);
  if (!descriptions) return std::nullopt;
  // The callback reports no parent for any description, so where the rule depends on parents the
  // result may differ from a choice made with the documents fetched.
  const auto chosen =
      choose_version_entry(*descriptions, profile, [](std::size_t) -> std::optional<std::string> { return {}; });
  if (!chosen) return std::nullopt;
  return (*descriptions)[*chosen].url;
}

Status parse_version_metadata(std::vector<json::Value>& entries, const json::Value& description) {
  // With a single level nothing is merged, and without a prefix existing paths are compared with
  // only their leading slashes removed before normalizing.
  return expand_version_descriptions(entries, std::vector<json::Value>{description}, std::nullopt);
}

Status expand_version_descriptions(std::vector<json::Value>& entries, const std::vector<json::Value>& levels,
                                   const std::optional<std::string>& build_prefix,
                                   const core::LaunchPlatform& platform, const core::TargetPlatform& paths) {
  // Checked before anything is appended, which keeps the list unchanged on failure, and also gives
  // merged_levels the non-empty input it needs.
  if (levels.empty() ||
      std::any_of(levels.begin(), levels.end(), [](const json::Value& level) { return !level.is_object(); })) {
    return fail("version metadata is not an object");
  }
  DownloadList list(entries, build_prefix);
  const json::Value description = merged_levels(levels);
  // A blank id leaves out the client jar, because its path could not be formed; the logging
  // configuration and libraries are still added.
  const std::string id(base::trim_unicode(text_or_empty(description.get("id"))));

  std::size_t client_level = 0;
  // The client is sought in the separate levels, because the merged description does not tell
  // which level it came from, and the file name depends on that.
  if (const json::Value* client = nearest_client(levels, client_level); client != nullptr && !id.empty()) {
    if (client_level == 0) {
      list.add_from(fmt::format("versions/{}/client.jar", id), *client);
    } else {
      // An inherited client jar goes where the chosen description's own would
      // be, so that its arguments (Forge's ignore list names
      // "${version_name}.jar") name the jar that the game is given.
      const auto jar = json::trimmed_text_member(levels.front(), "jar");
      // For the id "1.20.1-forge" without a "jar", the parent's client goes to
      // versions/1.20.1-forge/1.20.1-forge.jar; a "jar" of "1.20.1" makes it
      // versions/1.20.1/1.20.1.jar. A "jar" such as "../x" is not a single path component, so the
      // id is used.
      const std::string name = jar && is_plain_component(*jar) ? *jar : id;
      list.add_from(fmt::format("versions/{}/{}.jar", name, name), *client);
    }
  }

  const json::Value* logging = object_member(description, "logging");
  const json::Value* logging_client = logging != nullptr ? object_member(*logging, "client") : nullptr;
  const json::Value* file = logging_client != nullptr ? object_member(*logging_client, "file") : nullptr;
  // If a step on the way to logging.client.file is missing or not an object, no configuration is
  // added and the work goes on.
  if (file != nullptr) {
    if (auto file_id = json::trimmed_text_member(*file, "id"))
      list.add_from(fmt::format("assets/log_configs/{}", *file_id), *file);
  }

  const LibraryTarget target{platform, paths};
  if (const json::Value* libraries = description.get("libraries"); libraries != nullptr) {
    // Libraries that are not an array, and items in it that are not objects, are passed over
    // without an error.
    if (const json::Array* items = libraries->array_if()) {
      for (const json::Value& library : *items) {
        if (library.is_object()) add_library(list, library, target);
      }
    }
  }
  return {};
}

std::optional<std::string> version_parent(const json::Value& description) {
  auto parent = json::trimmed_text_member(description, "inheritsFrom");
  // A name that cannot be used reads the same as no parent, so a chain ends there instead of
  // failing.
  if (!parent || !is_plain_component(*parent)) return std::nullopt;
  return parent;
}

std::optional<std::string> build_url_path_prefix(const model::ServerProfile& profile) {
  if (!profile.build_url) return std::nullopt;
  // A URL is read without the spaces and control characters around it.
  std::string_view text = *profile.build_url;
  // The cast matters where char is signed: bytes of 0x80 and above would be negative there, pass
  // the comparison and be trimmed as if they were spaces.
  const auto is_c0_or_space = [](char ch) { return static_cast<unsigned char>(ch) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  auto url = net::parse_absolute_url(text);
  if (!url) return std::nullopt;
  std::string_view trimmed = url->path;
  while (trimmed.starts_with('/')) trimmed.remove_prefix(1);
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  // A URL path of "/" gives none and not an empty prefix, while "/pack/main/" gives "pack/main".
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string_view leading_slashes_stripped(std::string_view path, const std::optional<std::string>& build_prefix) {
  std::string_view rel = base::trim_unicode(path);
  while (rel.starts_with('/')) rel.remove_prefix(1);
  // The prefix must be followed by a slash: with "pack", "pack/mods/a.jar" becomes "mods/a.jar",
  // but "packs/a.jar" and a bare "pack" stay whole. The size test comes first so that the index
  // after the prefix is in range.
  if (build_prefix && rel.size() > build_prefix->size() && rel.starts_with(*build_prefix) &&
      rel[build_prefix->size()] == '/') {
    rel.remove_prefix(build_prefix->size() + 1);
  }
  // The view refers to the caller's text, so it must not be kept longer than that text.
  return rel;
}

std::string strip_leading_slashes(std::string_view path, const std::optional<std::string>& build_prefix) {
  return std::string(leading_slashes_stripped(path, build_prefix));
}

std::string strip_leading_slashes(std::string_view path, const model::ServerProfile& profile) {
  // The build URL is parsed again on each call; for many entries, work out the prefix once and use
  // the other overload.
  return strip_leading_slashes(path, build_url_path_prefix(profile));
}

}  // namespace tessary::sync
