#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/file_hash.hpp"

namespace tessary::base {

using Sha256Digest = std::array<std::uint8_t, 32>;

// An incremental SHA-256 computation. `finish` gives the digest of every
// byte since construction (or the previous `finish`) and starts over.
class Sha256 {
 public:
  void update(std::string_view bytes) { digest_.update(bytes); }
  Sha256Digest finish();
  // `finish` written as 64 lower-case hexadecimal digits.
  std::string finish_hex_lower() { return digest_.finish_hex_lower(); }

 private:
  Digest digest_{DigestKind::Sha256};
};

// Two hexadecimal digits per byte, high nibble first.
std::string hex_lower(const Sha256Digest& digest);
std::string hex_upper(const Sha256Digest& digest);

std::string sha256_hex_lower(std::string_view bytes);
std::string sha256_hex_upper(std::string_view bytes);

// A file's (or a download's) SHA-256 as lower-case hexadecimal, and its size.
struct FileDigest {
  std::string sha256_hex;
  std::uint64_t size = 0;
  // A download checked by SHA-1 carries that digest here instead.
  std::string sha1_hex{};

  friend bool operator==(const FileDigest&, const FileDigest&) = default;
};

// Streams the file through SHA-256 in 64 KiB pieces. Fails with
// "failed to open {path}"; a read error is the system's own message.
Result<FileDigest> sha256_file_hex(const std::filesystem::path& path);

}  // namespace tessary::base
