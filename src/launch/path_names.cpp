/*
 * Decides which names may stand as one path component, and turns paths into text that is valid
 * UTF-8.
 */
#include "launch/path_names.hpp"

#include <system_error>

#include "base/path_text.hpp"
#include "base/text_trim.hpp"
#include "base/utf8_lossy.hpp"

namespace tessary::launch {

bool is_plain_path_component(std::string_view name) {
  // The explicit length 3 keeps the NUL in the searched set; without it the literal would end
  // after the backslash.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> path_component_member(const json::Value& value, std::string_view key) {
  auto text = trimmed_text_member(value, key);
  if (!text || !is_plain_path_component(*text)) return std::nullopt;
  return text;
}

std::string path_text(const std::filesystem::path& path) { return base::utf8_lossy(base::utf8_of(path)); }

}  // namespace tessary::launch
