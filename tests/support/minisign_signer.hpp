#pragma once

#include <string>
#include <string_view>

namespace tessary::testing {

// A minisign key pair made with OpenSSL for one test: signs as the minisign
// CLI does, so that the launcher's verification meets real signatures.
class MinisignSigner {
 public:
  MinisignSigner();
  ~MinisignSigner();
  MinisignSigner(const MinisignSigner&) = delete;
  MinisignSigner& operator=(const MinisignSigner&) = delete;

  // The public key line ("RW...").
  std::string public_key_line() const;
  // The `.minisig` text for the bytes: the prehashed form (BLAKE2b-512), or
  // the legacy form over the bytes themselves.
  std::string sign(std::string_view bytes, std::string_view trusted_comment = "timestamp:0", bool legacy = false) const;

 private:
  std::string sign_raw(std::string_view message) const;
  struct Key;
  Key* key_;
  std::string key_id_;
};

// The signature as an update feed carries it: the `.minisig` text base64-encoded.
std::string feed_signature(std::string_view minisig_text);

}  // namespace tessary::testing
