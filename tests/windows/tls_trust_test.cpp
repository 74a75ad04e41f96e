// The HTTP client checks https peers against the system's certificate store.
// Wine makes its ROOT store from the machine's authorities; ctest runs this
// test with the certificate of TESSARY_TEST_TRUSTED_PEER added to them
// (tests/windows.cmake), and it skips without one.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/path_text.hpp"
#include "net/http_client.hpp"
#include "support/fake_http_server.hpp"
#include "support/test_certificate.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
namespace net = tessary::net;
using tessary::testing::FakeHttpServer;
using tessary::testing::ScriptedReply;

namespace {

std::optional<fs::path> trusted_peer() { return tessary::testing::folder_from_env("TESSARY_TEST_TRUSTED_PEER"); }

// A GET through a client of its own, so that nothing of an earlier check is
// kept.
net::HttpResult get(const std::string& url) {
  auto client = net::HttpClient::create("tessary-test");
  if (!client) std::abort();
  net::HttpRequest request;
  request.url = url;
  request.timeout = std::chrono::seconds(20);
  return client->send(request);
}

struct Peer {
  Peer(const fs::path& cert, const fs::path& key)
      : server(FakeHttpServer::Connections::CloseAfterReply,
               {tessary::base::utf8_of(cert), tessary::base::utf8_of(key)}) {
    server.on("GET", "/hello", ScriptedReply::text("hello"));
  }
  FakeHttpServer server;
};

TEST(TlsTrust, NoAuthorityFileOfTheBuildMachineIsBuiltIn) {
  // A path such as /etc/ssl/certs would be a folder of the current drive on
  // Windows, which any user may make.
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  char* ca_file = nullptr;
  char* ca_path = nullptr;
  EXPECT_EQ(curl_easy_getinfo(easy, CURLINFO_CAINFO, &ca_file), CURLE_OK);
  EXPECT_EQ(curl_easy_getinfo(easy, CURLINFO_CAPATH, &ca_path), CURLE_OK);
  EXPECT_EQ(ca_file, nullptr) << ca_file;
  EXPECT_EQ(ca_path, nullptr) << ca_path;
  curl_easy_cleanup(easy);
}

TEST(TlsTrust, AnHttpsPeerIsCheckedAgainstTheSystemsStore) {
  const auto dir = trusted_peer();
  if (!dir) GTEST_SKIP() << "no trusted peer was made for this run (ctest makes one)";
  Peer trusted(*dir / "cert.pem", *dir / "key.pem");
  const auto answered = get(trusted.server.url("/hello"));
  ASSERT_TRUE(answered.has_value()) << answered.error().error.chain();
  EXPECT_EQ(answered->status, 200);
  EXPECT_EQ(answered->body, "hello");

  // One whose authority the store does not hold is refused.
  tessary::testing::TempFolder tmp;
  const tessary::testing::TestCertificate unknown(tmp.path());
  Peer stranger(unknown.cert_file, unknown.key_file);
  const auto refused = get(stranger.server.url("/hello"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().error.message().find("certificate"), std::string::npos) << refused.error().error.chain();
}

}  // namespace
