#include <gtest/gtest.h>

#include "model/json_value.hpp"

using namespace tessary::json;

TEST(JsonValue, ObjectKeepsKeysSortedAndUnique) {
  Object o{{"b", 1}, {"a", 2}, {"b", 3}};
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o.begin()->first, "a");
  EXPECT_EQ(o.find("b")->as_i64(), 3);
  o["c"] = "x";
  o.insert_or_assign("a", nullptr);
  EXPECT_TRUE(o.find("a")->is_null());
  EXPECT_TRUE(o.erase("b"));
  EXPECT_FALSE(o.erase("zz"));
  EXPECT_EQ(o.find("zz"), nullptr);
  std::string keys;
  for (const auto& [k, _] : o) keys += k;
  EXPECT_EQ(keys, "ac");
}

TEST(JsonValue, IntegerViewsFitTheirType) {
  EXPECT_EQ(Value(std::uint64_t{5}).as_i64(), 5);
  EXPECT_FALSE(Value(std::uint64_t{1} << 63).as_i64().has_value());
  EXPECT_FALSE(Value(std::int64_t{-1}).as_u64().has_value());
  EXPECT_EQ(Value(std::int64_t{-1}).as_f64(), -1.0);
  EXPECT_FALSE(Value("1").as_f64().has_value());
  EXPECT_FALSE(Value(2.0).as_u64().has_value());
}

TEST(JsonValue, DeepValuesAreReleasedWithoutDeepRecursion) {
  Value root;
  for (int i = 0; i < 1'000'000; ++i) {
    Array a;
    a.push_back(std::move(root));
    if (i % 2 == 0) {
      root = Value(std::move(a));
    } else {
      std::vector<Object::Member> members;
      members.emplace_back("k", Value(std::move(a)));
      root = Value(Object::from_members(std::move(members)));
    }
  }
  Value copy = Value(Array{Value(1), Value("x")});
  root = Value();  // would overflow the stack if destroyed recursively
  EXPECT_TRUE(root.is_null());
  EXPECT_EQ(copy.array_if()->size(), 2u);
}
