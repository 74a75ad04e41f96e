#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/cancel_token.hpp"
#include "base/error.hpp"

namespace tessary::base {

// The digests that downloaded files are checked with: SHA-256 for the
// manifests' files, SHA-1 where only that is given (the game's version
// descriptions).
enum class DigestKind { Sha256, Sha1 };

// Two hexadecimal digits per byte, high nibble first.
std::string hex_of(std::string_view bytes, bool upper_case = false);

// An incremental digest of either kind; `finish` gives the digest of every
// byte so far (its raw bytes) and starts over.
class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(std::string_view bytes);
  std::string finish();
  // `finish` as lower-case hexadecimal.
  std::string finish_hex_lower();

 private:
  struct Context;
  DigestKind kind_;
  std::unique_ptr<Context> context_;
};

// The digest of the bytes as lower-case hexadecimal.
std::string digest_hex_lower(DigestKind kind, std::string_view bytes);

// A file's digest as lower-case hexadecimal and the number of bytes read.
struct FileHash {
  std::string hex;
  std::uint64_t size = 0;
};

// When a file hash gives up before the end: the token cancelled, or the
// deadline passed (each looked at between pieces).
struct FileHashStop {
  const CancelToken* cancel = nullptr;
  std::optional<std::chrono::steady_clock::time_point> deadline{};
};

// The text of the error a stopped hash gives.
inline constexpr std::string_view kFileHashStopped = "file hash stopped";

// Where hash_pieces gets its bytes: fills the start of the buffer and tells
// how much it filled; 0 at the end.
using PieceReader = std::function<Result<std::size_t>(std::span<char> buffer)>;

// Streams what `read` gives through `digest` (which starts from nothing and
// is ready for the next use afterwards), one piece per call into `buffer`,
// until it gives 0 bytes. Fails with the reader's error or kFileHashStopped.
Result<FileHash> hash_pieces(Digest& digest, std::span<char> buffer, const PieceReader& read,
                             const FileHashStop& stop = {});

// Streams the file through the digest in pieces of 64 KiB. Fails with
// "failed to open {path}", a read error's own message, or kFileHashStopped.
Result<FileHash> hash_file_hex(const std::filesystem::path& path, DigestKind kind, const FileHashStop& stop = {});

}  // namespace tessary::base
