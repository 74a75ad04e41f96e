#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::sync {

// The relative jar path of a library coordinate group:artifact:version[:classifier[:extension]]:
// group with "." turned into "/", artifact, version, then artifact-version[-classifier].extension
// ("jar" by default). Pieces are taken as they are (not trimmed); fewer than three pieces give none.
std::optional<std::string> maven_path(std::string_view coordinate);

}  // namespace tessary::sync
