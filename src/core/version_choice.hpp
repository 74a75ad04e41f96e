#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::core {

// Which of an assembly's version descriptions is its game. The launch chooses
// among the folders of the versions folder, the sync among the descriptions
// that the assembly manifest lists, by this one rule, so that the sync fetches
// what the launch then starts.
//
// `names` are the descriptions' names (the folder of versions/<name>/<name>.json),
// in byte order; `loader` and `minecraft_version` are the profile's, trimmed
// and lower-cased here. `parent_of(i)` gives the "inheritsFrom" of names[i]
// (none when it has none or cannot be read); it is asked only when the rule
// needs the chain, and at most once for each name. The result is an index
// into `names`, chosen as the first of:
//   - without a loader: the name equal to the version;
//   - a name that contains the loader (when set) and the version (when set);
//   - with a loader: a name that contains the loader (an installer's id such
//     as neoforge-21.1.77 need not contain the version);
//   - with a loader and a version: a description whose chain of
//     "inheritsFrom" reaches the version (its own name counts) and that no
//     other description inherits from;
//   - the first name at all.
// None when `names` is empty. The tests of containment are plain substring
// tests on the lower-cased names.
std::optional<std::size_t> choose_version_description(
    const std::vector<std::string>& names, std::string_view loader, std::string_view minecraft_version,
    const std::function<std::optional<std::string>(std::size_t)>& parent_of);

}  // namespace tessary::core
