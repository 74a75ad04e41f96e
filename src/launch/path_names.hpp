#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/json_members.hpp"
#include "model/json_value.hpp"
#include "platform/files.hpp"

namespace tessary::launch {

// Whether a name from the web API or a version description may be joined into
// a path as one folder or file name: not empty, no "/", "\" or NUL, and
// neither "." nor "..".
bool is_plain_path_component(std::string_view name);

// The member's text trimmed, when it is text that is not blank; otherwise none.
using json::trimmed_text_member;

// The same, further restricted to a plain path component (otherwise none).
std::optional<std::string> path_component_member(const json::Value& value, std::string_view key);

// The path as text for messages, arguments and the classpath: its bytes (on
// Windows its UTF-8 form), any that are not UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Whether something stands at the path, links followed.
using platform::path_present;

}  // namespace tessary::launch
