#include "launch/version_json.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "base/text_case.hpp"
#include "base/text_trim.hpp"
#include "launch/path_names.hpp"
#include "model/json_text_reader.hpp"
#include "platform/files.hpp"

namespace tessary::launch {

namespace {

namespace fs = std::filesystem;

std::string lowered_trimmed(const std::optional<std::string>& text) {
  return text ? base::trim_lower_unicode(*text) : std::string();
}

fs::path own_json(const fs::path& folder) { return folder / (folder.filename().native() + ".json"); }

// The real folders (not links) in the versions folder, in byte order; entries
// that cannot be read are skipped.
std::vector<fs::path> version_folders(const fs::path& versions) {
  std::vector<fs::path> sorted;
  std::error_code ec;
  fs::directory_iterator it(versions, ec);
  if (ec) return sorted;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() == fs::file_type::directory && !type_ec) {
      insert_version_dir_sorted(sorted, it->path());
    }
  }
  return sorted;
}

}  // namespace

void insert_version_dir_sorted(std::vector<fs::path>& sorted, fs::path dir) {
  const auto at = std::upper_bound(sorted.begin(), sorted.end(), dir);
  sorted.insert(at, std::move(dir));
}

std::optional<fs::path> find_version_json(const fs::path& data_dir, const model::ServerProfile& profile) {
  const std::string loader = lowered_trimmed(profile.loader);
  const std::string mc = lowered_trimmed(profile.minecraft_version);
  const fs::path versions = data_dir / "versions";
  if (!path_present(versions)) return std::nullopt;
  if (!mc.empty() && loader.empty() && is_plain_path_component(mc)) {
    const fs::path direct = versions / mc / (mc + ".json");
    if (path_present(direct)) return direct;
  }
  const std::vector<fs::path> folders = version_folders(versions);
  for (const fs::path& folder : folders) {
    const std::string name = base::to_lower_unicode(folder.filename().native());
    if (!loader.empty() && name.find(loader) == std::string::npos) continue;
    if (!mc.empty() && name.find(mc) == std::string::npos) continue;
    if (fs::path candidate = own_json(folder); path_present(candidate)) return candidate;
  }
  for (const fs::path& folder : folders) {
    if (fs::path candidate = own_json(folder); path_present(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<json::Value> load_version_json(const fs::path& path, const fs::path& data_dir, int depth) {
  if (depth > kMaxInheritDepth) return std::nullopt;
  auto text = platform::read_file(path);
  if (!text || !json::is_valid_utf8(*text)) return std::nullopt;
  auto value = json::parse(*text);
  if (!value) return std::nullopt;
  const auto parent_name = path_component_member(*value, "inheritsFrom");
  if (!parent_name) return std::move(*value);
  auto parent = load_version_json(data_dir / "versions" / *parent_name / (*parent_name + ".json"), data_dir, depth + 1);
  if (!parent) return std::nullopt;
  return merge_version_json(std::move(*parent), std::move(*value));
}

json::Value merge_version_json(json::Value parent, json::Value child) {
  json::Object* into = parent.object_if();
  json::Object* from = child.object_if();
  if (into == nullptr || from == nullptr) return child;
  for (auto& [key, value] : *from) {
    json::Value* existing = into->find(key);
    if (existing == nullptr) {
      into->insert_or_assign(key, std::move(value));
    } else if (existing->is_object() && value.is_object()) {
      *existing = merge_version_json(std::move(*existing), std::move(value));
    } else if (json::Array* items = existing->array_if(); items != nullptr && value.is_array()) {
      for (json::Value& item : *value.array_if()) items->push_back(std::move(item));
    } else {
      *existing = std::move(value);
    }
  }
  return parent;
}

}  // namespace tessary::launch
