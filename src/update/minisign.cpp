/*
 * Parses minisign keys and signatures and checks a file against them in one pass over its bytes.
 * The same read feeds the signature check and a SHA-256, so the digest handed back describes
 * exactly the bytes that were verified. Control runs from the two parsers through verify_minisign
 * to require_signed_version, which relies on the trusted comment and so has to come after a
 * successful verification. One Ed25519 key serves both checks: first the file's signature, then
 * the global one that binds the comment to it.
 */
#include "update/minisign.hpp"

#include <fmt/core.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/base64.hpp"
#include "base/sha256.hpp"
#include "base/text_trim.hpp"
#include "update/ed25519_stream.hpp"

namespace tessary::update {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// With this and the next deleter, unique_ptr releases OpenSSL's objects on every return path, the
// early failures included.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// The lines of a text, each without its line end; a last empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A closing '\n' leaves the view empty and ends the loop: "a\nb\n" gives "a" and "b", while the
  // empty line inside "a\n\nb" is kept.
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trim_ascii(std::string_view text) { return base::trim_chars(text, " \t\r\n"); }

// `from` must hold at least N bytes, as nothing is tested here; the parsers compare the decoded
// size with the full layout before they copy.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::string_view from) {
  std::copy_n(reinterpret_cast<const std::uint8_t*>(from.data()), N, to.begin());
}

// The bytes 01 02 03 04 05 06 07 08 come out as "0807060504030201".
std::string hex(const std::array<std::uint8_t, 8>& id) {
  std::string out;
  // minisign prints the id as one little-endian number.
  for (auto it = id.rbegin(); it != id.rend(); ++it) out += fmt::format("{:02X}", *it);
  return out;
}

// Ed25519 over `message` with the raw public key.
bool ed25519_holds(const std::array<std::uint8_t, 32>& key, const std::array<std::uint8_t, 64>& signature,
                   std::string_view message) {
  Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  MdCtx ctx(EVP_MD_CTX_new());
  // A key that OpenSSL refuses, or a failed allocation, counts as a signature that does not hold.
  if (!pkey || !ctx) return false;
  // Ed25519 hashes the message itself, so the digest argument has to stay null.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // OpenSSL gives 1 only for a match, 0 or a negative number otherwise; the comparison keeps an
  // error from passing as true.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

Result<MinisignSignature> parse_signature_lines(std::string_view text) {
  const auto lines = lines_of(text);
  // Lines after the fourth are ignored.
  if (lines.size() < 4) return fail("expected four lines");
  if (!lines[0].starts_with(kUntrustedPrefix)) return fail("the first line is not an untrusted comment");
  const auto signature = base::base64_decode(trim_ascii(lines[1]));
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature, cut apart at offsets 0, 2 and 10
  // below.
  if (!signature || signature->size() != 74) return fail("the signature line is malformed");
  MinisignSignature out;
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  if (algorithm == "ED") {
    out.prehashed = true;
  } else if (algorithm == "Ed") {
    out.prehashed = false;
  } else {
    return fail("unknown signature algorithm");
  }
  copy_bytes(out.key_id, std::string_view(*signature).substr(2, 8));
  copy_bytes(out.signature, std::string_view(*signature).substr(10, 64));
  if (!lines[2].starts_with(kTrustedPrefix)) return fail("the third line is not a trusted comment");
  // Kept untrimmed, unlike the base64 lines: the global signature covers the comment byte for
  // byte, and a dropped space would make it fail.
  out.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  const auto global = base::base64_decode(trim_ascii(lines[3]));
  if (!global || global->size() != 64) return fail("the global signature line is malformed");
  copy_bytes(out.global_signature, *global);
  return out;
}

// Whether the file signature holds for the open file's bytes from where it
// stands: over their BLAKE2b-512 digest, or (legacy) over the bytes
// themselves, streamed as well. Adds every byte to `sha`.
Result<bool> file_signature_holds(const MinisignPublicKey& key, const MinisignSignature& signature,
                                  platform::ReadOnlyFile& file, base::Sha256& sha) {
  // Set up for the legacy form too, so either form fails when BLAKE2b-512 is missing.
  MdCtx blake(EVP_MD_CTX_new());
  if (!blake || EVP_DigestInit_ex(blake.get(), EVP_blake2b512(), nullptr) != 1) {
    return fail("minisign signature check could not start: BLAKE2b-512 is not available");
  }
  Ed25519StreamVerifier legacy(key.key, signature.signature);
  // Each piece goes to the SHA-256 and to just one of the two verifiers, so the file is never held
  // in memory as a whole here.
  auto read = platform::read_chunks(file, [&](std::string_view piece) -> Status {
    sha.update(piece);
    if (signature.prehashed) {
      EVP_DigestUpdate(blake.get(), piece.data(), piece.size());
    } else {
      legacy.update(piece);
    }
    return {};
  });
  // A broken read has to end here, before a verdict is drawn from a part of the file.
  if (!read) return fail("minisign signature check could not read the update", std::move(read.error()));
  if (!signature.prehashed) return legacy.holds();
  std::string digest(64, '\0');
  unsigned int length = 0;
  EVP_DigestFinal_ex(blake.get(), reinterpret_cast<unsigned char*>(digest.data()), &length);
  digest.resize(length);
  // The signed message is the raw digest, 64 bytes, not its hexadecimal text.
  return ed25519_holds(key.key, signature.signature, digest);
}

// Plain ASCII ranges keep the locale out of it; a byte of a multi-byte character is no match and
// so ends a word.
bool is_version_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' || c == '-';
}

}  // namespace

// Both accepted forms come down to one rule: blank and untrusted comment lines are skipped, and
// exactly one line must remain.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  const auto invalid = [](std::string_view why) { return fail(fmt::format("invalid updater public key: {}", why)); };
  std::optional<std::string_view> key_line;
  for (const auto line : lines_of(trim_ascii(text))) {
    const auto trimmed = trim_ascii(line);
    if (trimmed.empty() || trimmed.starts_with(kUntrustedPrefix)) continue;
    if (key_line) return invalid("more than one key line");
    key_line = trimmed;
  }
  if (!key_line) return invalid("no key line");
  const auto bytes = base::base64_decode(*key_line);
  if (!bytes) return invalid("the key line is not base64");
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key.
  if (bytes->size() != 42) return invalid(fmt::format("expected 42 bytes, found {}", bytes->size()));
  // A key carries "Ed" for both signature forms; "ED" is accepted in a signature only.
  if (std::string_view(*bytes).substr(0, 2) != "Ed") return invalid("not an Ed25519 minisign key");
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  text = trim_ascii(text);
  // Owns the bytes that `text` views after decoding, so it has to outlive the block below.
  std::optional<std::string> decoded;
  if (!text.starts_with(kUntrustedPrefix)) {
    decoded = base::base64_decode(text);
    if (!decoded) return fail("minisign signature could not be read: neither a signature file nor its encoded form");
    text = *decoded;
  }
  auto signature = parse_signature_lines(text);
  if (!signature) return fail(fmt::format("minisign signature could not be read: {}", signature.error().message()));
  return signature;
}

Result<std::string> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                    platform::ReadOnlyFile& file) {
  // The id only tells which key was used and proves nothing. Comparing it first spares reading the
  // file and gives a clearer error than a failed signature.
  if (signature.key_id != key.key_id) {
    return fail(fmt::format("minisign signature was made with another key (key id {}, expected {})",
                            hex(signature.key_id), hex(key.key_id)));
  }
  base::Sha256 sha;
  if (!TRY(file_signature_holds(key, signature, file, sha))) return fail("minisign signature verification failed");
  // The global signature covers the 64 raw signature bytes followed by the comment without its
  // "trusted comment: " prefix.
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global_message += signature.trusted_comment;
  if (!ed25519_holds(key.key, signature.global_signature, global_message)) {
    return fail("minisign signature verification failed: the trusted comment does not match its global signature");
  }
  // Finished only after both signatures held, so no caller receives the digest of a file that
  // failed.
  return sha.finish_hex_lower();
}

Status require_signed_version(const MinisignSignature& signature, std::string_view version) {
  std::string_view rest = signature.trusted_comment;
  // Walks the comment word by word. For "tessary v0.3.0" and version 0.3.0 the first word differs,
  // the second loses its "v" and matches.
  while (!rest.empty()) {
    const auto start = std::find_if(rest.begin(), rest.end(), is_version_character);
    const auto end = std::find_if_not(start, rest.end(), is_version_character);
    std::string_view word(start, end);
    if (word.starts_with('v') && word.substr(1) == version) word.remove_prefix(1);
    // Trailing separators give an empty word, which an empty `version` would equal; the first test
    // rules that out.
    if (!version.empty() && word == version) return {};
    rest = std::string_view(end, rest.end());
  }
  return fail(fmt::format("signature does not name version {}", version));
}

}  // namespace tessary::update
