/*
 * Pins the text for HTTP status codes: status_text joins the number, a space and the phrase, while
 * reason_phrase answers a fixed placeholder for a code it has no phrase for.
 */
#include "net/http_status.hpp"

#include <gtest/gtest.h>

using tessary::net::reason_phrase;
using tessary::net::status_text;

TEST(HttpStatus, StandardPhrases) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {100, "100 Continue"},
      {200, "200 OK"},
      {204, "204 No Content"},
      {302, "302 Found"},
      {400, "400 Bad Request"},
      {401, "401 Unauthorized"},
      {404, "404 Not Found"},
      {422, "422 Unprocessable Entity"},
      {429, "429 Too Many Requests"},
      {500, "500 Internal Server Error"},
      {503, "503 Service Unavailable"},
      {511, "511 Network Authentication Required"},
  };
  for (const auto& c : cases) EXPECT_EQ(status_text(c.code), c.text) << c.code;
}

// Such codes lie outside 100 to 599, or in gaps within it, like 306.
TEST(HttpStatus, CodesWithoutAPhrase) {
  for (int code : {0, 99, 199, 306, 418, 499, 599, 1000}) {
    EXPECT_EQ(reason_phrase(code), "<unknown status code>") << code;
  }
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}
