/*
 * Checks an Ed25519 signature with OpenSSL for the running SHA-512 and libsodium for the curve
 * arithmetic. The constructor feeds the hash its fixed prefix, each update adds message bytes in
 * order, and holds() finishes the hash and tests the equation. A failed hash step is remembered
 * and turns the final answer to false, so callers need to look only at that.
 */
#include "update/ed25519_stream.hpp"

#include <openssl/evp.h>
#include <sodium.h>

namespace tessary::update {

namespace {

// The order of the base point, L = 2^252 + 27742317777372353535851937790883648493,
// little-endian.
constexpr std::array<std::uint8_t, 32> kGroupOrder = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                                      0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// S < L, as RFC 8032 requires of a signature's scalar.
bool is_canonical_scalar(const std::uint8_t* s) {
  // Starts at the most significant byte, the last one in little-endian order; the first byte that
  // differs decides. A value equal to L falls through to false.
  for (int i = 31; i >= 0; --i) {
    if (s[i] != kGroupOrder[static_cast<std::size_t>(i)]) return s[i] < kGroupOrder[static_cast<std::size_t>(i)];
  }
  return false;
}

}  // namespace

struct Ed25519StreamVerifier::Digest {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = false;
  ~Digest() { EVP_MD_CTX_free(ctx); }
};

Ed25519StreamVerifier::Ed25519StreamVerifier(const std::array<std::uint8_t, 32>& key,
                                             const std::array<std::uint8_t, 64>& signature)
    : key_(key), signature_(signature), digest_(std::make_unique<Digest>()) {
  // R, then A, then the message.
  digest_->ok = digest_->ctx != nullptr && EVP_DigestInit_ex(digest_->ctx, EVP_sha512(), nullptr) == 1 &&
                EVP_DigestUpdate(digest_->ctx, signature_.data(), 32) == 1 &&
                EVP_DigestUpdate(digest_->ctx, key_.data(), key_.size()) == 1;
}

// Defined here because the unique_ptr can delete a Digest only where that type is complete.
Ed25519StreamVerifier::~Ed25519StreamVerifier() = default;

void Ed25519StreamVerifier::update(std::string_view piece) {
  if (digest_->ok) digest_->ok = EVP_DigestUpdate(digest_->ctx, piece.data(), piece.size()) == 1;
}

bool Ed25519StreamVerifier::holds() {
  if (!digest_->ok || sodium_init() < 0) return false;
  const std::uint8_t* r = signature_.data();
  const std::uint8_t* s = signature_.data() + 32;
  // Besides points off the curve, libsodium's test refuses non-canonical encodings and points of
  // small order.
  if (!is_canonical_scalar(s) || crypto_core_ed25519_is_valid_point(key_.data()) != 1 ||
      crypto_core_ed25519_is_valid_point(r) != 1) {
    return false;
  }
  std::array<std::uint8_t, 64> hash{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(digest_->ctx, hash.data(), &length) != 1 || length != hash.size()) return false;
  // A finished context takes no more data, so from here on update() does nothing and a second
  // holds() gives false.
  digest_->ok = false;
  std::array<std::uint8_t, 32> k{};
  // Brings the 64-byte hash down to a 32-byte scalar modulo L.
  crypto_core_ed25519_scalar_reduce(k.data(), hash.data());
  std::array<std::uint8_t, 32> sb{}, ka{}, sum{};
  // Both products use the scalars as they are; clamping would change bits of S and k and break the
  // equation.
  if (crypto_scalarmult_ed25519_base_noclamp(sb.data(), s) != 0) return false;
  if (crypto_scalarmult_ed25519_noclamp(ka.data(), k.data(), key_.data()) != 0) return false;
  if (crypto_core_ed25519_add(sum.data(), r, ka.data()) != 0) return false;
  return sodium_memcmp(sb.data(), sum.data(), sum.size()) == 0;
}

}  // namespace tessary::update
