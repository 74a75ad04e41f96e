/*
 * Feeds a file to a callback through one reused 64 KiB buffer, so a piece is valid only during its
 * call.
 */
#include "platform/read_only_file.hpp"

#include <vector>

namespace tessary::platform {

Status read_chunks(ReadOnlyFile& file, const std::function<Status(std::string_view piece)>& take) {
  std::vector<char> buffer(std::size_t{1} << 16);
  for (;;) {
    auto n = file.read(buffer);
    if (!n) return fail("failed to read the open file", std::move(n.error()));
    if (*n == 0) return {};
    TRY(take(std::string_view(buffer.data(), *n)));
  }
}

}  // namespace tessary::platform
