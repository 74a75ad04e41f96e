/*
 * Makes repeatable file content for tests, and its SHA-1.
 */
#include "support/sample_bytes.hpp"

#include <fmt/format.h>

#include "base/file_hash.hpp"
#include "base/sha256.hpp"

namespace tessary::testing {

std::string sample_bytes(std::string_view name, std::size_t size) {
  // Each round adds 64 characters: size 100 hashes the name with "0", then "64", and cuts 128 to
  // 100.
  std::string out;
  while (out.size() < size) out += base::sha256_hex_lower(fmt::format("{}{}", name, out.size()));
  out.resize(size);
  return out;
}

std::string sha1_hex(std::string_view bytes) { return base::digest_hex_lower(base::DigestKind::Sha1, bytes); }

}  // namespace tessary::testing
