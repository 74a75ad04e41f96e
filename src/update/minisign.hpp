#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/read_only_file.hpp"

namespace tessary::update {

// A minisign public key: Ed25519, with the 8-byte id that signatures name.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign signature: over the file's BLAKE2b-512 digest (the "ED" form,
// minisign's default) or over the file itself (the legacy "Ed" form), and the
// global signature over that signature and the trusted comment.
struct MinisignSignature {
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key line of a minisign public key file ("RW..."), or the whole file's
// text with its untrusted comment line. Fails with "invalid updater public key: {}".
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// A `.minisig` file's text, or that text base64-encoded (the form a feed
// carries on one line). Fails with "minisign signature could not be read: {}".
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Reads the file from where it stands to its end and verifies the signature
// with the key: the key ids must match, the signature must hold for the
// file's bytes and the global signature for the trusted comment. Gives the
// lower-case SHA-256 of the bytes verified. Fails with a text that names the
// minisign signature ("minisign signature verification failed", ...).
Result<std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                    platform::ReadOnlyFile& file);

// Whether the trusted comment (to be read only once the signature verified)
// names `version` as a whole word: a run of the characters a version is made
// of (letters, digits, '.', '+', '-') that equals it, bare or after a "v", as
// "tessary 0.3.0" names 0.3.0 and neither 10.3.0 nor 0.3.0.1 do. Fails with
// "signature does not name version {}".
Status require_signed_version(const MinisignSignature& signature, std::string_view version);

}  // namespace tessary::update
