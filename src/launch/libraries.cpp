/*
 * Works out which jars a version description puts on the classpath, which of them are absent from
 * disk, and which natives jars there are to unpack. classpath_library_jars resolves the
 * description's libraries for both the missing check and collect_classpath, which adds the client
 * jars after them; join_classpath then makes the single string. Natives are found differently: a
 * walk of the libraries folder picks them by file name, and native_jar_excludes separately maps
 * jar paths to the prefixes the description wants left out.
 */
#include "launch/libraries.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <functional>
#include <system_error>

#include "base/path_text.hpp"
#include "base/utf8_lossy.hpp"
#include "core/game_folders.hpp"
#include "core/target_platform.hpp"
#include "launch/archive_paths.hpp"
#include "launch/archive_unpack.hpp"
#include "launch/launch_rules.hpp"
#include "launch/path_names.hpp"
#include "model/json_text_reader.hpp"
#include "platform/file_links.hpp"
#include "platform/os_error.hpp"

namespace tessary::launch {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNativesMark = "-natives-";

// Names ending ".jar" (valid UTF-8), with or without the natives mark.
bool is_jar_name(const fs::path& path, bool native) {
  // "lwjgl-3.3.1-natives-linux.jar" passes only with `native` true, "lwjgl-3.3.1.jar" only with it
  // false. A name that is not valid UTF-8 is refused for both, since path_text would replace its
  // bad bytes and the text would no longer name the file.
  const std::string name = base::utf8_of(path.filename());
  if (!name.ends_with(".jar") || !json::is_valid_utf8(name)) return false;
  return (name.find(kNativesMark) != std::string::npos) == native;
}

// Walks the folder depth first in listing order without following links,
// calling `take` for every entry that is not a folder.
Status walk_files(const fs::path& dir, const std::function<void(const fs::path&)>& take) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return fail(fmt::format("failed to read {}", base::utf8_of(dir)), platform::os_error(ec.value()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(platform::os_error(ec.value()));
    const fs::file_type type = platform::entry_type(*it, ec);
    if (ec) return std::unexpected(platform::os_error(ec.value()));
    if (type == fs::file_type::directory) {
      TRY(walk_files(it->path(), take));
    } else {
      take(it->path());
    }
  }
  // A failed increment turns the iterator into the end one, so the loop simply stops; without this
  // check a half-read folder would pass for a complete one.
  if (ec) return std::unexpected(platform::os_error(ec.value()));
  return {};
}

// The jar a library names inside the libraries folder, or none.
std::optional<fs::path> library_jar(const json::Value& library, const fs::path& libs) {
  const json::Value* downloads = library.get("downloads");
  const json::Object* downloads_map = downloads != nullptr ? downloads->object_if() : nullptr;
  const json::Value* artifact = downloads_map != nullptr ? downloads_map->find("artifact") : nullptr;
  std::optional<std::string> rel;
  // An artifact object decides alone: when it gives no path, the name is not tried and the library
  // has no jar. The coordinate serves only libraries without such an object.
  if (downloads_map != nullptr && !downloads_map->empty() && artifact != nullptr && artifact->is_object()) {
    rel = trimmed_text_member(*artifact, "path");
  } else if (const json::Value* name = library.get("name"); name != nullptr && name->is_string()) {
    rel = core::maven_path(*name->string_if());
  }
  if (!rel) return std::nullopt;
  // The path comes from the description, so it is joined to the folder only in the form
  // confined_relative_path returns; a refused one counts as no jar.
  const auto inside = confined_relative_path(*rel, false);
  if (!inside) return std::nullopt;
  return libs / *inside;
}

// A library whose jar goes only into the natives folder: it names natives for
// some systems and no artifact of its own.
bool natives_only(const json::Value& library) {
  const json::Value* natives = library.get("natives");
  if (natives == nullptr || !natives->is_object()) return false;
  const json::Value* downloads = library.get("downloads");
  const json::Value* artifact = downloads != nullptr ? downloads->get("artifact") : nullptr;
  return artifact == nullptr || !artifact->is_object();
}

// group:artifact and the classifier, when the name is a coordinate: the key
// under which a newer version replaces an older one.
std::optional<std::string> library_key(const json::Value& library) {
  const auto name = trimmed_text_member(library, "name");
  if (!name) return std::nullopt;
  const auto pieces = core::split_maven_coordinate(*name);
  // Without group, artifact and version there is no key, and such a library neither replaces
  // another nor is replaced.
  if (pieces.size() < 3) return std::nullopt;
  std::string key = fmt::format("{}:{}", pieces[0], pieces[1]);
  // The version, piece 2, is left out on purpose. "org.lwjgl:lwjgl:3.3.1:natives-linux" gives
  // "org.lwjgl:lwjgl:natives-linux"; without the classifier it would displace the main lwjgl jar.
  if (pieces.size() > 3) key += fmt::format(":{}", pieces[3]);
  return key;
}

std::optional<std::string> text_of(const json::Value* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string(*value->string_if());
}

}  // namespace

// Returns paths whether or not the files exist. Replacement goes by place in the list, not by
// comparing versions: asm 9.6 followed by asm 9.2 leaves 9.2.
std::vector<fs::path> classpath_library_jars(const json::Value& description, const fs::path& libraries_dir,
                                             const core::LaunchPlatform& platform) {
  struct Taken {
    std::optional<std::string> key;
    fs::path jar;
  };
  std::vector<Taken> taken;
  const json::Value* libraries = description.get("libraries");
  const json::Array* items = libraries != nullptr ? libraries->array_if() : nullptr;
  if (items == nullptr) return {};
  for (const json::Value& library : *items) {
    if (!library.is_object() || !item_allowed(library, nullptr, platform) || natives_only(library)) continue;
    auto jar = library_jar(library, libraries_dir);
    if (!jar) continue;
    auto key = library_key(library);
    // The merged list holds the parent's libraries first: a later one of the
    // same key is the child's, and it takes the parent's place.
    const auto earlier =
        key ? std::find_if(taken.begin(), taken.end(), [&](const Taken& t) { return t.key == key; }) : taken.end();
    if (earlier != taken.end()) {
      // Only the path changes, so the replacement keeps the earlier library's position in the
      // classpath order.
      earlier->jar = std::move(*jar);
    } else {
      taken.push_back(Taken{std::move(key), std::move(*jar)});
    }
  }
  std::vector<fs::path> jars;
  jars.reserve(taken.size());
  for (Taken& t : taken) jars.push_back(std::move(t.jar));
  return jars;
}

// The classpath jars that are absent from disk and that this platform should have had.
std::vector<fs::path> missing_libraries(const json::Value& description, const fs::path& libraries_dir,
                                        const core::LaunchPlatform& platform, const core::TargetPlatform& paths) {
  std::vector<fs::path> missing;
  for (const fs::path& jar : classpath_library_jars(description, libraries_dir, platform)) {
    if (path_present(jar)) continue;
    // The sync fetches no library that is meant for another system.
    const std::string rel = path_text(fs::path("libraries") / jar.lexically_relative(libraries_dir));
    if (core::is_platform_path(rel, paths)) missing.push_back(jar);
  }
  return missing;
}

// Succeeds when nothing is missing. The error names at most three jars: with five missing, three
// paths and then " and 2 more".
Status refuse_missing_libraries(const json::Value& description, const fs::path& libraries_dir,
                                const core::LaunchPlatform& platform, const core::TargetPlatform& paths) {
  const std::vector<fs::path> missing = missing_libraries(description, libraries_dir, platform, paths);
  if (missing.empty()) return {};
  std::string named;
  for (std::size_t i = 0; i < missing.size() && i < 3; ++i) {
    if (i > 0) named += ", ";
    named += path_text(missing[i]);
  }
  if (missing.size() > 3) named += fmt::format(" and {} more", missing.size() - 3);
  return fail(fmt::format("missing library {}", named));
}

// Keys are the path_text of `libraries_dir` joined with the jar's relative path, so a lookup has
// to spell the folder the same way. Rules are not consulted: a library meant for another system
// gets its entries too, present on disk or not.
NativeExcludes native_jar_excludes(const json::Value& description, const fs::path& libraries_dir) {
  NativeExcludes excludes;
  const json::Value* libraries = description.get("libraries");
  const json::Array* items = libraries != nullptr ? libraries->array_if() : nullptr;
  if (items == nullptr) return excludes;
  for (const json::Value& library : *items) {
    const json::Value* extract = library.is_object() ? library.get("extract") : nullptr;
    const json::Value* exclude = extract != nullptr ? extract->get("exclude") : nullptr;
    const json::Array* prefixes = exclude != nullptr ? exclude->array_if() : nullptr;
    if (prefixes == nullptr) continue;
    std::vector<std::string> texts;
    for (const json::Value& prefix : *prefixes) {
      if (auto text = text_of(&prefix)) texts.push_back(std::move(*text));
    }
    // Every jar the library may have put into the tree: its artifact, its
    // classifiers, and the coordinate with each natives classifier it names.
    std::vector<std::string> rels;
    const json::Value* downloads = library.get("downloads");
    if (downloads != nullptr) {
      if (const json::Value* artifact = downloads->get("artifact"); artifact != nullptr) {
        if (auto path = trimmed_text_member(*artifact, "path")) rels.push_back(std::move(*path));
      }
      if (const json::Value* classifiers = downloads->get("classifiers"); classifiers != nullptr) {
        if (const json::Object* all = classifiers->object_if()) {
          for (const auto& [name, entry] : *all) {
            if (auto path = trimmed_text_member(entry, "path")) rels.push_back(std::move(*path));
          }
        }
      }
    }
    const auto name = text_of(library.get("name"));
    const json::Value* natives = library.get("natives");
    if (name && natives != nullptr && natives->is_object()) {
      for (const auto& [os, classifier] : *natives->object_if()) {
        auto text = text_of(&classifier);
        if (!text) continue;
        std::string chosen = *text;
        // "natives-windows-${arch}" becomes "natives-windows-64"; 7 is the length of the "${arch}"
        // text being replaced.
        if (const std::size_t at = chosen.find("${arch}"); at != std::string::npos) chosen.replace(at, 7, "64");
        if (auto rel = core::maven_path(*name + ":" + chosen)) rels.push_back(std::move(*rel));
      }
    }
    for (const std::string& rel : rels) {
      const auto inside = confined_relative_path(rel, false);
      if (!inside) continue;
      // The index creates the list on first use and later prefixes are added to it, so two
      // libraries naming the same jar both have their exclusions kept.
      std::vector<std::string>& list = excludes[path_text(libraries_dir / *inside)];
      list.insert(list.end(), texts.begin(), texts.end());
    }
  }
  return excludes;
}

Result<std::vector<fs::path>> list_native_jars(const fs::path& libraries_dir) {
  std::vector<fs::path> jars;
  // An absent folder means no natives. walk_files would report it as a read failure.
  if (!path_present(libraries_dir)) return jars;
  TRY(walk_native_jars(libraries_dir, jars));
  return jars;
}

// Appends to `out` without clearing it; when the walk fails midway, the jars found so far remain
// there.
Status walk_native_jars(const fs::path& dir, std::vector<fs::path>& out) {
  return walk_files(dir, [&](const fs::path& path) {
    if (is_jar_name(path, true)) out.push_back(path);
  });
}

Status extract_natives_jar(const fs::path& jar, const fs::path& natives_dir, std::vector<std::string> exclude,
                           UnpackLimits limits) {
  return unpack_archive(jar, natives_dir,
                        ArchiveUnpackRules{.format = ArchiveFormat::Zip,
                                           .format_failure = "failed to open zip archive",
                                           .skip_meta_inf = true,
                                           .name_create_failures = true,
                                           .exclude_prefixes = std::move(exclude),
                                           .limits = limits});
}

// `seen` must hold the texts already in `classpath`, so the two are passed together. Equality is
// by text: the first occurrence keeps its place, and one file spelled in two ways is listed twice.
void push_existing_unique(std::vector<std::string>& classpath, std::unordered_set<std::string>& seen,
                          const fs::path& path) {
  if (!path_present(path)) return;
  std::string text = path_text(path);
  if (seen.insert(text).second) classpath.push_back(std::move(text));
}

// Takes each jar in the tree that has no natives mark, in directory order. Several versions of one
// library all get in, as no description decides between them.
Status collect_library_jars_fallback(const fs::path& dir, std::vector<std::string>& classpath,
                                     std::unordered_set<std::string>& seen) {
  if (!path_present(dir)) return {};
  return walk_files(dir, [&](const fs::path& path) {
    if (!is_jar_name(path, false)) return;
    std::string text = path_text(path);
    if (seen.insert(text).second) classpath.push_back(std::move(text));
  });
}

Result<std::vector<std::string>> collect_classpath(const fs::path& data_dir, const fs::path& version_json_path,
                                                   const json::Value& description) {
  std::vector<std::string> names;
  // The order matters: the jar a description names is tried before the one named after its own id,
  // and the first found on disk ends the search.
  for (std::string_view key : {"jar", "id"}) {
    if (auto name = path_component_member(description, key)) names.push_back(std::move(*name));
  }
  return collect_classpath(data_dir, version_json_path, description, names);
}

// For callers that do not need to know which entries are client jars; that list is dropped.
Result<std::vector<std::string>> collect_classpath(const fs::path& data_dir, const fs::path& version_json_path,
                                                   const json::Value& description,
                                                   const std::vector<std::string>& client_jar_names) {
  std::vector<std::string> client_jars;
  return collect_classpath(data_dir, version_json_path, description, client_jar_names, client_jars);
}

Result<std::vector<std::string>> collect_classpath(const fs::path& data_dir, const fs::path& version_json_path,
                                                   const json::Value& description,
                                                   const std::vector<std::string>& client_jar_names,
                                                   std::vector<std::string>& client_jars) {
  const fs::path libs = data_dir / "libraries";
  std::vector<std::string> classpath;
  std::unordered_set<std::string> seen;
  // A library absent from disk is left out without an error here; refuse_missing_libraries is the
  // function that reports it.
  for (const fs::path& jar : classpath_library_jars(description, libs)) push_existing_unique(classpath, seen, jar);
  // Empty both when the description lists no usable library and when none of those listed exists
  // on disk.
  if (classpath.empty()) TRY(collect_library_jars_fallback(libs, classpath, seen));

  // Marks where the libraries end. It must be taken after the last library and before the first
  // client jar, as client_jars is cut from this index on.
  const std::size_t libraries = classpath.size();
  const fs::path folder = version_json_path.parent_path();
  push_existing_unique(classpath, seen, folder / "client.jar");
  // For "1.20.1.json" the stem is "1.20.1", so "1.20.1.jar" beside it is tried.
  if (const std::string stem = base::utf8_of(version_json_path.stem()); json::is_valid_utf8(stem)) {
    push_existing_unique(classpath, seen, folder / base::path_from_utf8(stem + ".jar"));
  }
  for (const std::string& name : client_jar_names) {
    const fs::path jar = data_dir / "versions" / base::path_from_utf8(name) / base::path_from_utf8(name + ".jar");
    if (!path_present(jar)) continue;
    push_existing_unique(classpath, seen, jar);
    // The first name with a jar on disk wins, even if that jar was already added above; later
    // names, such as a parent's, are then not used.
    break;
  }
  // Replaces whatever the caller's list held. It stays empty when no client jar was found.
  client_jars.assign(classpath.begin() + static_cast<std::ptrdiff_t>(libraries), classpath.end());
  return classpath;
}

Result<std::string> join_classpath(const std::vector<std::string>& entries, char separator) {
  std::string joined;
  for (const std::string& entry : entries) {
    // The joined string has no way to escape a separator: with ':', "/games:old/a.jar" would be
    // read as two paths, so the join fails and names the entry.
    if (entry.find(separator) != std::string::npos) {
      return fail(fmt::format("classpath entry holds the path separator '{}': {}", separator, entry));
    }
    if (!joined.empty()) joined += separator;
    joined += entry;
  }
  return joined;
}

}  // namespace tessary::launch
