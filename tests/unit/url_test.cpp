/*
 * Checks two rules for URLs, both on the result of parse_absolute_url. One is which parsed URLs
 * is_secure_or_loopback accepts: https to a host of any kind, but plain http only to the machine
 * itself. The other is the form in which the path comes out.
 */
#include "net/url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SecureCase {
  std::string url;
  bool allowed;
};

class SecureOrLoopback : public ::testing::TestWithParam<SecureCase> {};

TEST_P(SecureOrLoopback, OnlyHttpsOrLoopbackHttp) {
  // Refused URLs must parse as well, ftp included: the refusal is the work of the second call, not
  // of the parser.
  auto parsed = tessary::net::parse_absolute_url(GetParam().url);
  ASSERT_TRUE(parsed) << GetParam().url;
  EXPECT_EQ(tessary::net::is_secure_or_loopback(*parsed), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Urls, SecureOrLoopback,
                         ::testing::Values(SecureCase{"https://updates.tessary.net/feed", true},
                                           SecureCase{"https://127.0.0.1/feed", true},
                                           SecureCase{"http://127.0.0.1:8080/feed", true},
                                           SecureCase{"http://127.1.2.3/feed", true},
                                           SecureCase{"http://localhost/feed", true},
                                           SecureCase{"http://[::1]:9000/feed", true},
                                           SecureCase{"http://updates.tessary.net/feed", false},
                                           SecureCase{"http://127.0.0.1.example.com/feed", false},
                                           SecureCase{"http://128.0.0.1/feed", false},
                                           SecureCase{"http://localhost.example.com/feed", false},
                                           SecureCase{"ftp://127.0.0.1/feed", false}));

}  // namespace

TEST(AbsoluteUrl, PathAsWrittenWithDotSegmentsResolved) {
  // An empty path becomes "/". In the last row "/x/.." cancels out, %20 stays encoded, and the
  // query and fragment are not part of the path.
  const struct {
    const char* url;
    const char* path;
  } cases[] = {
      {"https://cdn.example/builds/main/", "/builds/main/"},
      {"https://cdn.example", "/"},
      {"https://cdn.example/x/../builds/a%20b?q=1#f", "/builds/a%20b"},
  };
  for (const auto& c : cases) {
    auto parsed = tessary::net::parse_absolute_url(c.url);
    ASSERT_TRUE(parsed) << c.url;
    EXPECT_EQ(parsed->path, c.path) << c.url;
  }
}
