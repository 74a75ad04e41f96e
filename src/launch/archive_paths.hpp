#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::launch {

// How the stored names of archive entries (and the relative paths that
// version descriptions give) become paths inside the folder they belong to. Names are judged on their raw bytes: "/"
// and "\" both separate components; empty and "." components are dropped.

// The components of an entry name without its first one (leading "."
// components are skipped first, so "./jdk/bin/java" gives "bin/java"),
// joined with "/"; none when nothing remains. ".." components stay.
std::optional<std::string> strip_top_component(std::string_view name);

// The plain relative path (no ".", ".." or empty component) that an entry
// name, or a relative path read from a version description, names inside its
// folder; none when it must not be used: the name holds a NUL, begins with
// "/" or "\" or a drive ("C:"), climbs above its top through ".."
// components, or, with `strip_top`, loses everything with its first component
// or climbs above the folder after that. ".." components that stay inside
// are resolved.
std::optional<std::filesystem::path> confined_relative_path(std::string_view name, bool strip_top);

// The target to store in a symbolic link at `link` (a plain relative path in
// the destination) when `target`, resolved against the link's own folder,
// stays inside the destination: rewritten without "." and with ".." only in
// front ("a/../b" becomes "b"), so that following it can never pass through
// another link and then climb. None for an empty or absolute target, a NUL,
// or a target that leads outside.
std::optional<std::string> confined_link_target(const std::filesystem::path& link, std::string_view target);

}  // namespace tessary::launch
