#include "launch/libraries.hpp"

#include <fmt/format.h>

#include <functional>
#include <system_error>

#include "base/utf8_lossy.hpp"
#include "launch/archive_paths.hpp"
#include "launch/launch_rules.hpp"
#include "launch/path_names.hpp"
#include "launch/zip_archive.hpp"
#include "launch/zip_unpack.hpp"
#include "model/json_text_reader.hpp"
#include "platform/os_error.hpp"
#include "sync/version_metadata.hpp"

namespace tessary::launch {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNativesMark = "-natives-";

// Names ending ".jar" (valid UTF-8), with or without the natives mark.
bool is_jar_name(const fs::path& path, bool native) {
  const std::string name = path.filename().native();
  if (!name.ends_with(".jar") || !json::is_valid_utf8(name)) return false;
  return (name.find(kNativesMark) != std::string::npos) == native;
}

// Walks the folder depth first in listing order without following links,
// calling `take` for every entry that is not a folder.
Status walk_files(const fs::path& dir, const std::function<void(const fs::path&)>& take) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return fail(fmt::format("failed to read {}", dir.string()), platform::os_error(ec.value()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(platform::os_error(ec.value()));
    const fs::file_status st = it->symlink_status(ec);
    if (ec) return std::unexpected(platform::os_error(ec.value()));
    if (st.type() == fs::file_type::directory) {
      TRY(walk_files(it->path(), take));
    } else {
      take(it->path());
    }
  }
  if (ec) return std::unexpected(platform::os_error(ec.value()));
  return {};
}

// The jar a library names inside the libraries folder, or none.
std::optional<fs::path> library_jar(const json::Value& library, const fs::path& libs) {
  const json::Value* downloads = library.get("downloads");
  const json::Object* downloads_map = downloads != nullptr ? downloads->object_if() : nullptr;
  const json::Value* artifact = downloads_map != nullptr ? downloads_map->find("artifact") : nullptr;
  std::optional<std::string> rel;
  if (downloads_map != nullptr && !downloads_map->empty() && artifact != nullptr && artifact->is_object()) {
    rel = trimmed_text_member(*artifact, "path");
  } else if (const json::Value* name = library.get("name"); name != nullptr && name->is_string()) {
    rel = sync::maven_path(*name->string_if());
  }
  if (!rel) return std::nullopt;
  const auto inside = confined_relative_path(*rel, false);
  if (!inside) return std::nullopt;
  return libs / *inside;
}

}  // namespace

Result<std::vector<fs::path>> list_native_jars(const fs::path& libraries_dir) {
  std::vector<fs::path> jars;
  if (!path_present(libraries_dir)) return jars;
  TRY(walk_native_jars(libraries_dir, jars));
  return jars;
}

Status walk_native_jars(const fs::path& dir, std::vector<fs::path>& out) {
  return walk_files(dir, [&](const fs::path& path) {
    if (is_jar_name(path, true)) out.push_back(path);
  });
}

Status extract_natives_jar(const fs::path& jar, const fs::path& natives_dir) {
  const ZipArchive zip = TRY(open_zip_file(jar, "failed to open zip archive"));
  return unpack_zip(zip, natives_dir, ZipUnpackRules{.skip_meta_inf = true, .name_create_failures = true});
}

void push_existing_unique(std::vector<std::string>& classpath, std::unordered_set<std::string>& seen,
                          const fs::path& path) {
  if (!path_present(path)) return;
  std::string text = path_text(path);
  if (seen.insert(text).second) classpath.push_back(std::move(text));
}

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
  const fs::path libs = data_dir / "libraries";
  std::vector<std::string> classpath;
  std::unordered_set<std::string> seen;
  if (const json::Array* libraries = description.get("libraries") ? description.get("libraries")->array_if() : nullptr;
      libraries != nullptr) {
    for (const json::Value& library : *libraries) {
      if (!library.is_object()) continue;
      if (!item_allowed(library, nullptr)) continue;
      if (auto jar = library_jar(library, libs)) push_existing_unique(classpath, seen, *jar);
    }
  }
  if (classpath.empty()) TRY(collect_library_jars_fallback(libs, classpath, seen));

  const fs::path folder = version_json_path.parent_path();
  push_existing_unique(classpath, seen, folder / "client.jar");
  if (const std::string stem = version_json_path.stem().native(); json::is_valid_utf8(stem)) {
    push_existing_unique(classpath, seen, folder / (stem + ".jar"));
  }
  for (std::string_view key : {"jar", "id"}) {
    if (auto name = path_component_member(description, key)) {
      push_existing_unique(classpath, seen, data_dir / "versions" / *name / (*name + ".jar"));
    }
  }
  return classpath;
}

Result<std::string> join_classpath(const std::vector<std::string>& entries, char separator) {
  std::string joined;
  for (const std::string& entry : entries) {
    if (entry.find(separator) != std::string::npos) {
      return fail(fmt::format("classpath entry holds the path separator '{}': {}", separator, entry));
    }
    if (!joined.empty()) joined += separator;
    joined += entry;
  }
  return joined;
}

}  // namespace tessary::launch
