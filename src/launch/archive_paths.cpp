/*
 * Turns names stored in archives into relative paths that stay inside a folder, working on text
 * alone without looking at the disk. Names are split into components, ".." is resolved on a stack
 * of them, and the rest is joined again. Link targets take the same route, but start from the
 * components of the link's own folder.
 */
#include "launch/archive_paths.hpp"

#include <vector>

#include "base/path_text.hpp"

namespace tessary::launch {

namespace {

// The components of a name split at any of `separators`, empty and "." ones dropped.
std::vector<std::string_view> components(std::string_view name, std::string_view separators) {
  // The views point into the name, which must outlive them. "a//./b/" gives "a" and "b".
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of(separators, start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// Resolves ".." against the components before it; none when one climbs above the start.
std::optional<std::vector<std::string_view>> resolve(const std::vector<std::string_view>& parts,
                                                     std::vector<std::string_view> base = {}) {
  for (std::string_view part : parts) {
    if (part == "..") {
      // With nothing left to pop, the path would leave the starting folder.
      if (base.empty()) return std::nullopt;
      base.pop_back();
    } else {
      base.push_back(part);
    }
  }
  return base;
}

// Tested on every platform, so a name like "C:x" is refused on Linux too.
bool has_drive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

bool is_rooted(std::string_view name) {
  return name.find('\0') != std::string_view::npos || name.starts_with('/') || name.starts_with('\\') ||
         has_drive(name);
}

std::string join(const std::vector<std::string_view>& parts, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (!out.empty()) out += '/';
    out.append(parts[i]);
  }
  return out;
}

}  // namespace

std::optional<std::string> strip_top_component(std::string_view name) {
  const auto parts = components(name, "/\\");
  if (parts.size() < 2) return std::nullopt;
  return join(parts, 1);
}

std::optional<std::filesystem::path> confined_relative_path(std::string_view name, bool strip_top) {
  if (is_rooted(name)) return std::nullopt;
  std::vector<std::string_view> parts = components(name, "/\\");
  // Checked before stripping as well: "../x/y" would otherwise lose its ".." as the top component
  // and pass as "x/y".
  if (!resolve(parts)) return std::nullopt;
  if (strip_top) {
    if (parts.size() < 2) return std::nullopt;
    parts.erase(parts.begin());
  }
  // Stripping can expose a climb: "jdk/../x" becomes "../x", which is refused here. A name such as
  // "a/.." resolves to nothing and is refused because it names the folder itself.
  const auto inside = resolve(parts);
  if (!inside || inside->empty()) return std::nullopt;
  std::filesystem::path rel;
  for (std::string_view part : *inside) rel /= base::path_from_utf8(part);
  return rel;
}

std::optional<std::string> confined_link_target(const std::filesystem::path& link, std::string_view target) {
  if (target.empty() || target.find('\0') != std::string_view::npos || target.starts_with('/')) return std::nullopt;
  // These strings own the text that the views in the folder and in the resolved path refer to, so
  // they have to live until the result is built.
  std::vector<std::string> folder_texts;
  for (const auto& part : link.parent_path()) folder_texts.push_back(base::utf8_of(part));
  const std::vector<std::string_view> folder(folder_texts.begin(), folder_texts.end());
  // Only "/" separates here, so a backslash in a target stays part of a component.
  const auto resolved = resolve(components(target, "/"), folder);
  if (!resolved) return std::nullopt;
  // The shared leading folders need no climb. For a link "a/b/l" with target "../../a/c", the
  // folder is a, b and the resolved path a, c; one component is shared, so one ".." and the rest
  // give "../c".
  std::size_t common = 0;
  while (common < folder.size() && common < resolved->size() && folder[common] == (*resolved)[common]) ++common;
  std::string out;
  for (std::size_t i = common; i < folder.size(); ++i) out += out.empty() ? ".." : "/..";
  const std::string rest = join(*resolved, common);
  if (!rest.empty()) out += out.empty() ? rest : "/" + rest;
  // Nothing to climb and nothing to append means the target is the link's own folder.
  return out.empty() ? std::string(".") : out;
}

}  // namespace tessary::launch
