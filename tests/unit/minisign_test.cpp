/*
 * Exercises the minisign checks on update files: reading keys and signatures, verifying a file
 * against them, and matching the trusted comment to a version, plus the base64 codec. Most cases
 * pass through verify, which joins parsing, opening and checking, so a failure at any step
 * surfaces as one error. Good signatures come from committed fixtures and from MinisignSigner; the
 * refusal cases start from a good set and change the artifact, the signature or the key. Files are
 * written to a temporary directory because verification reads from an opened file, not from
 * memory.
 */
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/base64.hpp"
#include "base/sha256.hpp"
#include "support/case_name.hpp"
#include "support/minisign_signer.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
namespace tt = tessary::testing;
using tessary::testing::MinisignSigner;
using tessary::testing::TempDir;

namespace {

// Verifies the signature text over the file's bytes with the key line.
Result<std::string> verify(std::string_view key_text, std::string_view signature_text,
                           const std::filesystem::path& file) {
  // TRY returns the first error to the caller, so the key is judged before the signature and the
  // file is opened only once both have parsed.
  auto key = TRY(update::parse_minisign_public_key(key_text));
  auto signature = TRY(update::parse_minisign_signature(signature_text));
  auto opened = TRY(platform::ReadOnlyFile::open(file));
  return update::verify_minisign(key, signature, opened);
}

std::filesystem::path fixture(std::string_view name) { return tt::test_data_dir() / "update" / name; }

// The committed fixture was signed by the minisign command-line tool (the
// secret key was thrown away): tests/data/update/minisign.pub, artifact.sh and
// its signatures in the default (prehashed) and the legacy form.
TEST(Minisign, SignaturesOfTheMinisignToolVerify) {
  const std::string key = tt::read_file(fixture("minisign.pub"));
  for (const char* sig : {"artifact.sh.minisig", "artifact.sh.legacy.minisig"}) {
    const std::string text = tt::read_file(fixture(sig));
    auto verified = verify(key, text, fixture("artifact.sh"));
    ASSERT_TRUE(verified) << sig << ": " << verified.error().message();
    // Success yields the SHA-256 of the file for both forms. This is separate from what minisign
    // signs, which in the prehashed form is a BLAKE2b hash.
    EXPECT_EQ(*verified, base::sha256_file_hex(fixture("artifact.sh"))->sha256_hex);
    // The feed's one-line form of the same signature.
    EXPECT_TRUE(verify(key, base::base64_encode(text), fixture("artifact.sh"))) << sig;
  }
  // The key line alone is a key as well.
  const std::string key_line = key.substr(key.find('\n') + 1);
  // Cutting after the first newline removes the comment line of the key file and leaves the bare
  // key line.
  EXPECT_TRUE(verify(key_line, tt::read_file(fixture("artifact.sh.minisig")), fixture("artifact.sh")));
}

TEST(Minisign, SignaturesMadeWithOpenSslVerifyInBothForms) {
  TempDir dir;
  const std::string bytes(200000, 'x');
  tt::write_file(dir / "a.bin", bytes);
  MinisignSigner signer;
  for (bool legacy : {false, true}) {
    auto verified = verify(signer.public_key_line(), signer.sign(bytes, "timestamp:1", legacy), dir / "a.bin");
    EXPECT_TRUE(verified) << legacy << ": " << (verified ? "" : verified.error().message());
  }
}

// The kilobytes of one line of /proc/self/status ("VmHWM:", "VmRSS:").
long status_kib(std::string_view field) {
  // The rest of the line is padding, a number and a unit. std::stol skips the leading whitespace
  // and stops at the unit.
  for (const std::string& line : tt::lines_of(tt::read_file("/proc/self/status"))) {
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  }
  return -1;
}

// The legacy form signs the file itself, which is streamed through the check
// as the default form is: verifying 32 MiB raises the peak memory by far less.
TEST(Minisign, TheLegacyFormIsCheckedWithoutHoldingTheFile) {
  TempDir dir;
  MinisignSigner signer;
  std::string signature;
  {
    // The bytes live only in this block and are released before memory is measured. The signature
    // is declared outside because it is needed afterwards.
    std::string bytes(std::size_t{32} << 20, 'x');
    // One byte in every 4 KiB takes the block's number, so neighbouring blocks differ and pieces
    // read in the wrong order would show. The cast keeps eight bits, so the pattern repeats after
    // 256 blocks, or 1 MiB.
    for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(i / 4096);
    tt::write_file(dir / "big.bin", bytes);
    signature = signer.sign(bytes, "tessary 0.3.0", true);
  }
  // The peak is set back to what the process holds now.
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  // Current usage is the baseline, and the peak read after verifying is compared with it. The
  // stream above closes with its block, so the reset has been written by now.
  const long before = status_kib("VmRSS:");
  auto verified = verify(signer.public_key_line(), signature, dir / "big.bin");
  ASSERT_TRUE(verified) << verified.error().message();
  // Both figures are in KiB, so the limit is 16 MiB, half the file. Loading the whole file would
  // add about 32 MiB and exceed it.
  EXPECT_LT(status_kib("VmHWM:") - before, 16 * 1024);
  // A changed byte past the first pieces is still found.
  std::string changed = tt::read_file(dir / "big.bin");
  // Flipping one bit of the last byte keeps the length the same, so only a check that reads to the
  // end can notice.
  changed[changed.size() - 1] ^= 1;
  tt::write_file(dir / "big.bin", changed);
  EXPECT_FALSE(verify(signer.public_key_line(), signature, dir / "big.bin"));
}

struct Tamper {
  std::string name;
  // Changes the artifact, the signature text or the key.
  std::function<void(std::string& artifact, std::string& signature, std::string& key)> change;
  // The expected start of the message, not all of it. A row that depends on the exact reason
  // spells out more of the text.
  std::string error;
};

class MinisignRefuses : public ::testing::TestWithParam<Tamper> {};

TEST_P(MinisignRefuses, EveryChange) {
  TempDir dir;
  std::string artifact = "#!/bin/sh\necho update\n";
  MinisignSigner signer;
  std::string signature = signer.sign(artifact, "timestamp:1 file:launcher.AppImage");
  std::string key = signer.public_key_line();
  // The change comes after signing and before the artifact is written, so the signature belongs to
  // the original bytes while the file on disk holds the changed ones.
  GetParam().change(artifact, signature, key);
  tt::write_file(dir / "a", artifact);
  auto verified = verify(key, signature, dir / "a");
  ASSERT_FALSE(verified);
  // Cutting the message to the expected length makes this a prefix comparison; a message that is
  // too short simply compares unequal.
  EXPECT_EQ(verified.error().message().substr(0, GetParam().error.size()), GetParam().error)
      << verified.error().message();
}

// Created on first use and then kept, so the rows that need a foreign key share one. They rely on
// its key differing from that of the signer made in each test.
MinisignSigner& other_signer() {
  static MinisignSigner signer;
  return signer;
}

// Copies the text line by line with the zero-based line swapped: "a\nb\n" with index 1 and "c"
// gives "a\nc\n". The text must end with a newline, because the loop finishes when start, one past
// the last newline, reaches the size.
std::string replace_line(const std::string& text, std::size_t index, const std::string& line) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; start < text.size(); ++i) {
    const std::size_t end = text.find('\n', start);
    out += i == index ? line : text.substr(start, end - start);
    out += '\n';
    start = end + 1;
  }
  return out;
}

// Steps over as many newlines as the zero-based index says: for "a\nb\n" and index 1, start
// becomes 2 and the result is "b". The index must name an existing line.
std::string line_of(const std::string& text, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Each lambda names only the input it changes: a is the artifact, s the signature text, k the key.
// Signature lines count from zero: untrusted comment, signature, trusted comment, global
// signature. The last two key rows separate length from algorithm: "Ed123" has the right mark but
// 5 bytes, and 42 bytes of 'X' have the right length but the wrong mark.
INSTANTIATE_TEST_SUITE_P(
    Rows, MinisignRefuses,
    ::testing::Values(
        Tamper{"FlippedByte", [](std::string& a, std::string&, std::string&) { a[3] ^= 1; },
               "minisign signature verification failed"},
        Tamper{"AppendedByte", [](std::string& a, std::string&, std::string&) { a += '\n'; },
               "minisign signature verification failed"},
        Tamper{"AnotherKey", [](std::string&, std::string&, std::string& k) { k = other_signer().public_key_line(); },
               "minisign signature was made with another key"},
        Tamper{"AnotherKeyWithTheSameId",
               [](std::string&, std::string&, std::string& k) {
                 // The other key's bytes under this key's id.
                 auto mine = *base::base64_decode(k);
                 auto theirs = *base::base64_decode(other_signer().public_key_line());
                 // A decoded key is 2 bytes of algorithm, 8 of key id and 32 of key. Keeping the
                 // first 10 makes the ids agree, so the refusal has to come from the signature
                 // check itself.
                 k = base::base64_encode(mine.substr(0, 10) + theirs.substr(10));
               },
               "minisign signature verification failed"},
        Tamper{"ChangedTrustedComment",
               [](std::string&, std::string& s, std::string&) {
                 // The artifact and its own signature still match here; only the global signature
                 // covers the trusted comment.
                 s = replace_line(s, 2, "trusted comment: timestamp:1 file:other.AppImage");
               },
               "minisign signature verification failed: the trusted comment does not match"},
        Tamper{"ChangedGlobalSignature",
               [](std::string&, std::string& s, std::string&) {
                 auto global = *base::base64_decode(line_of(s, 3));
                 global[0] ^= 1;
                 s = replace_line(s, 3, base::base64_encode(global));
               },
               "minisign signature verification failed: the trusted comment does not match"},
        Tamper{"PrehashedMarkedLegacy",
               [](std::string&, std::string& s, std::string&) {
                 auto sig = *base::base64_decode(line_of(s, 1));
                 // The mark "ED" means prehashed and "Ed" legacy. With this byte changed, the
                 // signature made over the hash is checked against the file's own bytes and fails.
                 sig[1] = 'd';
                 s = replace_line(s, 1, base::base64_encode(sig));
               },
               "minisign signature verification failed"},
        Tamper{"UnknownAlgorithm",
               [](std::string&, std::string& s, std::string&) {
                 auto sig = *base::base64_decode(line_of(s, 1));
                 sig[0] = 'X';
                 s = replace_line(s, 1, base::base64_encode(sig));
               },
               "minisign signature could not be read: unknown signature algorithm"},
        Tamper{"TruncatedSignature", [](std::string&, std::string& s, std::string&) { s = s.substr(0, 60); },
               "minisign signature could not be read"},
        Tamper{"NotASignature", [](std::string&, std::string& s, std::string&) { s = "not a signature"; },
               "minisign signature could not be read"},
        Tamper{"KeyNotBase64", [](std::string&, std::string&, std::string& k) { k = "RW!!"; },
               "invalid updater public key: the key line is not base64"},
        Tamper{"KeyTooShort", [](std::string&, std::string&, std::string& k) { k = base::base64_encode("Ed123"); },
               "invalid updater public key: expected 42 bytes, found 5"},
        Tamper{"KeyOfAnotherAlgorithm",
               [](std::string&, std::string&, std::string& k) { k = base::base64_encode(std::string(42, 'X')); },
               "invalid updater public key: not an Ed25519 minisign key"}),
    tt::CaseName{});

// The fixture is signed as a release is ("tessary 0.3.0"): its comment names
// 0.3.0, and a comment names a version only as a whole word.
TEST(Minisign, TheTrustedCommentMustNameTheOfferedVersion) {
  for (const char* sig : {"artifact.sh.minisig", "artifact.sh.legacy.minisig"}) {
    auto signature = update::parse_minisign_signature(tt::read_file(fixture(sig)));
    ASSERT_TRUE(signature) << sig;
    EXPECT_TRUE(update::require_signed_version(*signature, "0.3.0")) << sig;
    auto other = update::require_signed_version(*signature, "9.9.9");
    ASSERT_FALSE(other) << sig;
    EXPECT_EQ(other.error().message(), "signature does not name version 9.9.9");
  }
  const std::pair<const char*, bool> comments[] = {
      {"tessary 0.3.0", true},    {"timestamp:1 file:a.AppImage tessary v0.3.0", true},
      {"version:0.3.0", true},    {"tessary 10.3.0", false},
      {"tessary 0.3.0.1", false}, {"tessary-0.3.0-x86_64", false},
      {"tessary 0.3", false},     {"timestamp:1", false},
  };
  for (const auto& [comment, names] : comments) {
    // Only the comment is filled in, which shows that this check reads the comment and verifies no
    // signature; that is the work of verify_minisign.
    update::MinisignSignature signature;
    signature.trusted_comment = comment;
    EXPECT_EQ(update::require_signed_version(signature, "0.3.0").has_value(), names) << comment;
  }
}

TEST(Base64, RoundTripAndStrictDecoding) {
  // Lengths 0 to 6 cover every remainder modulo 3, and so no padding, two signs and one sign.
  for (const std::string bytes : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    EXPECT_EQ(base::base64_decode(base::base64_encode(bytes)), bytes);
  }
  EXPECT_EQ(base::base64_encode("foobar"), "Zm9vYmFy");
  // The decoder refuses missing, surplus or misplaced padding and a trailing newline. In "Zh=="
  // the 'h' is 33, binary 100001, of which only the top two bits carry data; the low four must be
  // zero, as in "Zg==", the encoding of "f".
  for (const char* bad : {"Zm9", "Zm9v=", "Zm=v", "Zm9v\n", "Zh==", "Zm9w=" /* leftover bits */}) {
    EXPECT_FALSE(base::base64_decode(bad)) << bad;
  }
}

}  // namespace
