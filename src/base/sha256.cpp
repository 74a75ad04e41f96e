/*
 * Gives SHA-256 digests as raw bytes or hexadecimal text, leaving the hashing to Digest and
 * hash_file_hex and the digits to hex_of.
 */
#include "base/sha256.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace tessary::base {

namespace {

// The view points into `digest` and must not outlive it.
std::string_view bytes_of(const Sha256Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

}  // namespace

Sha256Digest Sha256::finish() {
  const std::string bytes = digest_.finish();
  Sha256Digest digest{};
  // The smaller size bounds the copy, so neither side is overrun.
  std::copy_n(bytes.begin(), std::min(bytes.size(), digest.size()), digest.begin());
  return digest;
}

std::string hex_lower(const Sha256Digest& digest) { return hex_of(bytes_of(digest)); }
std::string hex_upper(const Sha256Digest& digest) { return hex_of(bytes_of(digest), true); }

std::string sha256_hex_lower(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hex_lower(hasher.finish());
}

std::string sha256_hex_upper(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hex_upper(hasher.finish());
}

Result<FileDigest> sha256_file_hex(const std::filesystem::path& path) {
  // The sha1_hex field keeps its empty default.
  FileHash hash = TRY(hash_file_hex(path, DigestKind::Sha256));
  return FileDigest{std::move(hash.hex), hash.size};
}

}  // namespace tessary::base
