/*
 * Takes one small document through the parser and both writers: a plain object comes out with
 * sorted keys, a record in its own field order with absent fields as null.
 */
#include <gtest/gtest.h>

#include "model/account_records.hpp"
#include "model/json_text_reader.hpp"

using namespace tessary;

TEST(JsonSmoke, ParsesAndWrites) {
  auto v = json::parse(R"({"b":[1,-2,2.5,"x"],"a":null})");
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ(json::to_compact(*v), R"({"a":null,"b":[1,-2,2.5,"x"]})");
  auto s = json::from_text<model::AuthSession>(R"({"accessToken":"t","expiresAtUnix":5})");
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(json::to_compact_text(*s), R"({"accessToken":"t","refreshToken":null,"expiresAtUnix":5,"login":null})");
}
