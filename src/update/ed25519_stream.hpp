#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tessary::update {

// Verifies a plain Ed25519 signature (RFC 8032, not the prehashed variant)
// over a message handed over in pieces, so that a large message is never held
// whole: k = SHA-512(R || A || message), then [S]B = R + [k]A.
class Ed25519StreamVerifier {
 public:
  Ed25519StreamVerifier(const std::array<std::uint8_t, 32>& key, const std::array<std::uint8_t, 64>& signature);
  ~Ed25519StreamVerifier();
  Ed25519StreamVerifier(const Ed25519StreamVerifier&) = delete;
  Ed25519StreamVerifier& operator=(const Ed25519StreamVerifier&) = delete;

  void update(std::string_view piece);
  // Whether the signature holds for every piece handed over; false as well
  // when the key or the signature is malformed.
  bool holds();

 private:
  struct Digest;
  std::array<std::uint8_t, 32> key_;
  std::array<std::uint8_t, 64> signature_;
  std::unique_ptr<Digest> digest_;
};

}  // namespace tessary::update
