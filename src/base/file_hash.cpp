#include "base/file_hash.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <vector>

namespace tessary::base {

namespace {

// OpenSSL's digests fail only when they cannot allocate; there is nothing
// sensible to go on with then.
void require(int ok) {
  if (ok != 1) std::abort();
}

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

Digest::~Digest() = default;

void Digest::update(std::string_view bytes) {
  require(EVP_DigestUpdate(context_->ctx.get(), bytes.data(), bytes.size()));
}

std::string Digest::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  require(EVP_DigestFinal_ex(context_->ctx.get(), digest, &length));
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
    const auto byte = static_cast<unsigned char>(ch);
    out += digits[byte >> 4];
    out += digits[byte & 0x0f];
  }
  return out;
}

Result<FileHash> hash_file_hex(const std::filesystem::path& path, DigestKind kind, const FileHashStop& stop) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("failed to open {}", path.string()));
  Digest hasher(kind);
  std::vector<char> buffer(65536);
  FileHash hash;
  while (true) {
    if ((stop.cancel != nullptr && stop.cancel->cancelled()) ||
        (stop.deadline && std::chrono::steady_clock::now() >= *stop.deadline)) {
      return std::unexpected(Error::stopped(std::string(kFileHashStopped)));
    }
    errno = 0;
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    hasher.update(std::string_view(buffer.data(), got));
    hash.size += got;
    if (in.eof()) break;
    if (!in) return fail(std::generic_category().message(errno != 0 ? errno : EIO));
  }
  hash.hex = hasher.finish_hex_lower();
  return hash;
}

}  // namespace tessary::base
