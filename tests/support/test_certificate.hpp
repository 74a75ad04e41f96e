#pragma once

#include <filesystem>

namespace tessary::testing {

// A self-signed certificate for 127.0.0.1 and localhost with its key, made
// with OpenSSL in `dir` (cert.pem, key.pem). The certificate is its own
// authority: a client that trusts cert.pem trusts a server that shows it.
struct TestCertificate {
  explicit TestCertificate(const std::filesystem::path& dir);
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
};

}  // namespace tessary::testing
