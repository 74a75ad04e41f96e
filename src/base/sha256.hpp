#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tessary::base {

using Sha256Digest = std::array<std::uint8_t, 32>;

// An incremental SHA-256 computation. `finish` gives the digest of every
// byte since construction (or the previous `finish`) and starts over.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  Sha256Digest finish();
  // `finish` written as 64 lower-case hexadecimal digits.
  std::string finish_hex_lower();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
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

  friend bool operator==(const FileDigest&, const FileDigest&) = default;
};

// Streams the file through SHA-256 in 64 KiB pieces. Fails with
// "failed to open {path}"; a read error is the system's own message.
Result<FileDigest> sha256_file_hex(const std::filesystem::path& path);

}  // namespace tessary::base
