/*
 * Makes an Ed25519 key pair with a random key id and writes the public key and signatures as
 * minisign text. The same id goes into the key line and each signature, which ties them together.
 */
#include "support/minisign_signer.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "base/base64.hpp"

namespace tessary::testing {

struct MinisignSigner::Key {
  EVP_PKEY* pkey = nullptr;
};

MinisignSigner::MinisignSigner() : key_(new Key) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  if (ctx == nullptr || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &key_->pkey) != 1) {
    throw std::runtime_error("Ed25519 key generation failed");
  }
  EVP_PKEY_CTX_free(ctx);
  key_id_.resize(8);
  RAND_bytes(reinterpret_cast<unsigned char*>(key_id_.data()), 8);
}

MinisignSigner::~MinisignSigner() {
  EVP_PKEY_free(key_->pkey);
  delete key_;
}

// Two bytes of algorithm, 8 of key id and 32 of key make 42 bytes, so 56 base64 characters without
// padding.
std::string MinisignSigner::public_key_line() const {
  std::string raw(32, '\0');
  std::size_t length = raw.size();
  EVP_PKEY_get_raw_public_key(key_->pkey, reinterpret_cast<unsigned char*>(raw.data()), &length);
  return base::base64_encode("Ed" + key_id_ + raw);
}

std::string MinisignSigner::sign_raw(std::string_view message) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string signature(64, '\0');
  std::size_t length = signature.size();
  // Ed25519 takes no separate digest, hence the null digest type and the one-shot call.
  if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_->pkey) != 1 ||
      EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    throw std::runtime_error("Ed25519 signing failed");
  }
  EVP_MD_CTX_free(ctx);
  return signature;
}

// The algorithm mark tells a verifier what was signed: "Ed" for the bytes themselves, "ED" for
// their 64-byte digest.
std::string MinisignSigner::sign(std::string_view bytes, std::string_view trusted_comment, bool legacy) const {
  std::string signature;
  if (legacy) {
    signature = sign_raw(bytes);
  } else {
    std::string digest(64, '\0');
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()), &length, EVP_blake2b512(),
               nullptr);
    signature = sign_raw(digest);
  }
  // The second signature covers the 64 raw signature bytes followed by the comment text, without
  // its "trusted comment: " label. Changing either one breaks it; the untrusted comment is covered
  // by neither signature.
  const std::string global = sign_raw(signature + std::string(trusted_comment));
  return "untrusted comment: signature from a test key\n" +
         base::base64_encode((legacy ? "Ed" : "ED") + key_id_ + signature) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base::base64_encode(global) + "\n";
}

std::string feed_signature(std::string_view minisig_text) { return base::base64_encode(minisig_text); }

}  // namespace tessary::testing
