#include "sync/version_metadata.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "base/text_case.hpp"
#include "base/text_trim.hpp"
#include "core/game_folders.hpp"
#include "model/json_members.hpp"
#include "net/url.hpp"

namespace tessary::sync {

namespace {

std::string_view text_or_empty(const json::Value* value) {
  const auto text = value != nullptr ? value->string_if() : std::nullopt;
  return text.has_value() ? std::string_view(*text) : std::string_view();
}

const json::Value* object_member(const json::Value& value, std::string_view key) {
  const json::Value* member = value.get(key);
  return member != nullptr && member->is_object() ? member : nullptr;
}

// The entries being extended and the paths they hold.
class DownloadList {
 public:
  explicit DownloadList(std::vector<json::Value>& entries) : entries_(entries) {
    for (const json::Value& entry : entries) {
      if (!entry.is_object()) continue;
      if (auto path = json::trimmed_text_member(entry, "path")) seen_.emplace(*path);
    }
  }

  // Appends {"path", "url", "sha256" and "sha1" (when non-blank), "size"
  // (when above 0)} unless the path or the URL is blank or the path is
  // already listed.
  void add(std::string_view path, std::string_view url, const json::Value* sha256, const json::Value* sha1,
           const json::Value* size) {
    path = base::trim_unicode(path);
    url = base::trim_unicode(url);
    if (path.empty() || url.empty() || seen_.contains(std::string(path))) return;
    json::Object entry{{"path", path}, {"url", url}};
    const std::string_view digest = base::trim_unicode(text_or_empty(sha256));
    if (!digest.empty()) entry.insert_or_assign("sha256", base::to_lower_unicode(digest));
    const std::string_view digest1 = base::trim_unicode(text_or_empty(sha1));
    if (!digest1.empty()) entry.insert_or_assign("sha1", base::to_lower_unicode(digest1));
    if (size != nullptr) {
      if (auto bytes = size->as_i64(); bytes && *bytes > 0) entry.insert_or_assign("size", *bytes);
    }
    seen_.emplace(path);
    entries_.emplace_back(std::move(entry));
  }

  // The same with the URL, digest and size of one object of the description.
  void add_from(std::string_view path, const json::Value& source) {
    add(path, text_or_empty(source.get("url")), source.get("sha256"), source.get("sha1"), source.get("size"));
  }

 private:
  std::vector<json::Value>& entries_;
  std::unordered_set<std::string> seen_;
};

void add_library(DownloadList& list, const json::Value& library) {
  const json::Value* downloads = library.get("downloads");
  const json::Object* downloads_object = downloads != nullptr ? downloads->object_if() : nullptr;
  const json::Value* artifact = downloads_object != nullptr ? downloads_object->find("artifact") : nullptr;
  if (downloads_object != nullptr && !downloads_object->empty() && artifact != nullptr && artifact->is_object()) {
    const auto path = json::trimmed_text_member(*artifact, "path");
    if (!path) return;
    const std::string candidate = fmt::format("libraries/{}", *path);
    if (core::is_current_platform_path(candidate)) list.add_from(candidate, *artifact);
    return;
  }
  const auto name = json::trimmed_text_member(library, "name");
  const json::Value* url = library.get("url");
  if (!name || url == nullptr || !url->is_string()) return;
  const auto jar = core::maven_path(*name);
  if (!jar) return;
  const std::string candidate = fmt::format("libraries/{}", *jar);
  if (!core::is_current_platform_path(candidate)) return;
  const std::string_view base = base::trim_unicode(*url->string_if());
  const std::string full_url = fmt::format("{}{}{}", base, base.ends_with('/') ? "" : "/", *jar);
  list.add(candidate, full_url, library.get("sha256"), library.get("sha1"), library.get("size"));
}

}  // namespace

namespace {

bool suits_platform(const json::Value& entry, const core::TargetPlatform& platform) {
  if (!entry.is_object()) return false;
  const auto path = json::trimmed_text_member(entry, "path");
  return !path || core::is_platform_path(*path, platform);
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
  std::erase_if(entries, [&platform](const json::Value& entry) { return !suits_platform(entry, platform); });
  return std::move(entries);
}

std::optional<std::string> find_version_metadata_url(const std::vector<json::Value>& entries,
                                                     const model::ServerProfile& profile) {
  const std::string loader = base::trim_lower_unicode(profile.loader.value_or(""));
  const std::string mc = base::trim_lower_unicode(profile.minecraft_version.value_or(""));
  std::optional<std::string> fallback;
  for (const json::Value& entry : entries) {
    if (!entry.is_object()) return std::nullopt;
    const json::Value* path_value = entry.get("path");
    if (path_value == nullptr || !path_value->is_string()) return std::nullopt;
    const std::string path = base::trim_lower_unicode(*path_value->string_if());
    if (path.find("/versions/") == std::string::npos || !path.ends_with(".json")) continue;
    const json::Value* url_value = entry.get("url");
    if (url_value == nullptr || !url_value->is_string()) return std::nullopt;
    std::string url(base::trim_unicode(*url_value->string_if()));
    if (url.empty()) continue;
    const bool names_loader = !loader.empty() && path.find(loader) != std::string::npos;
    if (names_loader && (mc.empty() || path.find(mc) != std::string::npos)) return url;
    if (!fallback) fallback = std::move(url);
  }
  return fallback;
}

Status parse_version_metadata(std::vector<json::Value>& entries, const json::Value& description) {
  if (!description.is_object()) return fail("version metadata is not an object");
  DownloadList list(entries);
  const std::string id(base::trim_unicode(text_or_empty(description.get("id"))));

  const json::Value* downloads = object_member(description, "downloads");
  const json::Value* client = downloads != nullptr ? object_member(*downloads, "client") : nullptr;
  if (client != nullptr && !id.empty()) list.add_from(fmt::format("versions/{}/client.jar", id), *client);

  const json::Value* logging = object_member(description, "logging");
  const json::Value* logging_client = logging != nullptr ? object_member(*logging, "client") : nullptr;
  const json::Value* file = logging_client != nullptr ? object_member(*logging_client, "file") : nullptr;
  if (file != nullptr) {
    if (auto file_id = json::trimmed_text_member(*file, "id"))
      list.add_from(fmt::format("assets/log_configs/{}", *file_id), *file);
  }

  if (const json::Value* libraries = description.get("libraries"); libraries != nullptr) {
    if (const json::Array* items = libraries->array_if()) {
      for (const json::Value& library : *items) {
        if (library.is_object()) add_library(list, library);
      }
    }
  }
  return {};
}

std::optional<std::string> build_url_path_prefix(const model::ServerProfile& profile) {
  if (!profile.build_url) return std::nullopt;
  // A URL is read without the spaces and control characters around it.
  std::string_view text = *profile.build_url;
  const auto is_c0_or_space = [](char ch) { return static_cast<unsigned char>(ch) <= 0x20; };
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  auto url = net::parse_absolute_url(text);
  if (!url) return std::nullopt;
  std::string_view trimmed = url->path;
  while (trimmed.starts_with('/')) trimmed.remove_prefix(1);
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::string strip_leading_slashes(std::string_view path, const std::optional<std::string>& build_prefix) {
  std::string_view rel = base::trim_unicode(path);
  while (rel.starts_with('/')) rel.remove_prefix(1);
  if (build_prefix && rel.size() > build_prefix->size() && rel.starts_with(*build_prefix) &&
      rel[build_prefix->size()] == '/') {
    rel.remove_prefix(build_prefix->size() + 1);
  }
  return std::string(rel);
}

std::string strip_leading_slashes(std::string_view path, const model::ServerProfile& profile) {
  return strip_leading_slashes(path, build_url_path_prefix(profile));
}

}  // namespace tessary::sync
