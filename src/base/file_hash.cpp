/*
 * Computes SHA-1 and SHA-256 digests with OpenSSL for bytes in memory, for pieces from a reader
 * and for files. hash_file_hex() wraps a file stream as a reader, and hash_pieces() runs the loop
 * that reads, checks for a stop and feeds the Digest. A failing OpenSSL call aborts the process,
 * while read errors and stops come back as Error values.
 */
#include "base/file_hash.hpp"

#include <fmt/core.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>

#include "base/path_text.hpp"

namespace tessary::base {

namespace {

// OpenSSL's digests fail only when they cannot allocate; there is nothing
// sensible to go on with then.
void require(int ok) {
  if (ok != 1) std::abort();
}

constexpr std::size_t kPieceBytes = std::size_t{1} << 16;

const EVP_MD* algorithm(DigestKind kind) { return kind == DigestKind::Sha1 ? EVP_sha1() : EVP_sha256(); }

}  // namespace

struct Digest::Context {
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx{EVP_MD_CTX_new()};
};

Digest::Digest(DigestKind kind) : kind_(kind), context_(std::make_unique<Context>()) {
  if (!context_->ctx) std::abort();
  require(EVP_DigestInit_ex(context_->ctx.get(), algorithm(kind_), nullptr));
}

// Defined here because destroying the unique_ptr needs the complete Context, which the header only
// declares.
Digest::~Digest() = default;

void Digest::update(std::string_view bytes) {
  require(EVP_DigestUpdate(context_->ctx.get(), bytes.data(), bytes.size()));
}

std::string Digest::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  require(EVP_DigestFinal_ex(context_->ctx.get(), digest, &length));
  // A finalised context takes no more data until it is initialised again; this is what lets one
  // Digest serve several hashes.
  require(EVP_DigestInit_ex(context_->ctx.get(), algorithm(kind_), nullptr));
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string Digest::finish_hex_lower() { return hex_of(finish()); }

std::string digest_hex_lower(DigestKind kind, std::string_view bytes) {
  Digest digest(kind);
  digest.update(bytes);
  return digest.finish_hex_lower();
}

std::string hex_of(std::string_view bytes, bool upper_case) {
  const std::string_view digits = upper_case ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    // A plain char may be signed, and a negative value would index outside the digits.
    const auto byte = static_cast<unsigned char>(ch);
    out += digits[byte >> 4];
    out += digits[byte & 0x0f];
  }
  return out;
}

Result<FileHash> hash_pieces(Digest& digest, std::span<char> buffer, const PieceReader& read,
                             const FileHashStop& stop) {
  FileHash hash;
  while (true) {
    // Checked before the first read too, so a token that is already cancelled reads nothing. A
    // read in progress is not interrupted by the deadline.
    if ((stop.cancel != nullptr && stop.cancel->cancelled()) ||
        (stop.deadline && std::chrono::steady_clock::now() >= *stop.deadline)) {
      // The result is dropped; the call only clears the partial input, so that the caller can use
      // the digest again.
      digest.finish();
      return std::unexpected(Error::stopped(std::string(kFileHashStopped)));
    }
    auto got = read(buffer);
    if (!got) {
      digest.finish();
      return std::unexpected(std::move(got.error()));
    }
    if (*got == 0) break;
    digest.update(std::string_view(buffer.data(), *got));
    hash.size += *got;
  }
  hash.hex = digest.finish_hex_lower();
  return hash;
}

Result<FileHash> hash_file_hex(const std::filesystem::path& path, DigestKind kind, const FileHashStop& stop) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("failed to open {}", base::utf8_of(path)));
  Digest digest(kind);
  // Not zero-filled: only what a read brought is hashed.
  const std::unique_ptr<char[]> buffer(new char[kPieceBytes]);
  // Remembers the end so that the call after a short last piece gives 0 without reading a failed
  // stream. A file of 100000 bytes gives 65536, then 34464, then 0.
  bool ended = false;
  const PieceReader read = [&in, &ended](std::span<char> into) -> Result<std::size_t> {
    if (ended) return std::size_t{0};
    // Cleared so that a failure below does not report an older call's errno; if the read sets
    // none, EIO is used.
    errno = 0;
    in.read(into.data(), static_cast<std::streamsize>(into.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // Must come before the failure test: a short read at the end sets the fail bit as well, and
    // its bytes still count.
    if (in.eof()) {
      ended = true;
      return got;
    }
    if (!in) return fail(std::generic_category().message(errno != 0 ? errno : EIO));
    return got;
  };
  return hash_pieces(digest, std::span<char>(buffer.get(), kPieceBytes), read, stop);
}

}  // namespace tessary::base
