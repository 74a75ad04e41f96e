#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::platform {

// The private temporary files that the atomic writes of files.hpp make beside
// their target, ".{target}.{pid}-{n}.tmp": a writer that dies before its
// rename leaves one behind, which whoever knows that no write of the target
// is in flight may remove.

std::string temporary_file_name(std::string_view target_name, long pid, unsigned n);

struct TemporaryFileName {
  std::string target_name;
  long pid = 0;

  bool operator==(const TemporaryFileName&) const = default;
};

// The target and the writer's process of a temporary file's name; none for
// any other name.
std::optional<TemporaryFileName> parse_temporary_file_name(std::string_view file_name);

// This process's id.
long current_process_id();
// Whether a process of this id exists now, of whatever user.
bool process_exists(long pid);

}  // namespace tessary::platform
