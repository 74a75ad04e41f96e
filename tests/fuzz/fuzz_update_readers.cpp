// The readers of the update's outside input: minisign keys and signatures
// (also base64-encoded), the release document and its RFC 3339 dates. None may
// crash; a decoded base64 text encodes back to itself, and a read signature's
// trusted comment is one line.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/base64.hpp"
#include "update/minisign.hpp"
#include "update/release.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tessary;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)update::parse_minisign_public_key(text);
  if (auto signature = update::parse_minisign_signature(text)) {
    if (signature->trusted_comment.find('\n') != std::string::npos) __builtin_trap();
  }
  (void)update::parse_rfc3339_unix(text);
  (void)update::read_release(text, "0.2.0");
  if (auto decoded = base::base64_decode(text)) {
    if (base::base64_encode(*decoded) != text) __builtin_trap();
  }
  return 0;
}
