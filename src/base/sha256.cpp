#include "base/sha256.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <cstdlib>

#include "base/file_hash.hpp"

namespace tessary::base {

struct Sha256::Context {
  struct Free {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx{EVP_MD_CTX_new()};
};

namespace {

// OpenSSL's SHA-256 fails only when it cannot allocate; there is nothing
// sensible to go on with then.
void require(int ok) {
  if (ok != 1) std::abort();
}

std::string hex(const Sha256Digest& digest, const char* digits) {
  std::string out;
  out.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    out += digits[byte >> 4];
    out += digits[byte & 0x0f];
  }
  return out;
}

}  // namespace

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  if (!context_->ctx) std::abort();
  require(EVP_DigestInit_ex(context_->ctx.get(), EVP_sha256(), nullptr));
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  require(EVP_DigestUpdate(context_->ctx.get(), bytes.data(), bytes.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  require(EVP_DigestFinal_ex(context_->ctx.get(), digest.data(), &length));
  require(EVP_DigestInit_ex(context_->ctx.get(), EVP_sha256(), nullptr));
  return digest;
}

std::string Sha256::finish_hex_lower() { return hex_lower(finish()); }

std::string hex_lower(const Sha256Digest& digest) { return hex(digest, "0123456789abcdef"); }
std::string hex_upper(const Sha256Digest& digest) { return hex(digest, "0123456789ABCDEF"); }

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
  FileHash hash = TRY(hash_file_hex(path, DigestKind::Sha256));
  return FileDigest{std::move(hash.hex), hash.size};
}

}  // namespace tessary::base
