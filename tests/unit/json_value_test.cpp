/*
 * Pins down how JSON values behave: key order, number conversions, ownership on copy and move,
 * short and long string storage, and the release of deep or shared data. Two tests put a container
 * through a repeatable pseudo-random sequence beside a standard container and compare both at the
 * end. One shared list with a value of each kind feeds the test that copies, moves and compares
 * them all. The parser comes in where its own way of allocating matters, for exact container sizes
 * and for strings that share blocks.
 */
#include "model/json_value.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/json_text_reader.hpp"

using namespace tessary::json;

TEST(JsonValue, ObjectKeepsKeysSortedAndUnique) {
  // The key "b" is given twice. The later value wins, so two members remain and "b" holds 3.
  Object o{{"b", 1}, {"a", 2}, {"b", 3}};
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o.begin()->first, "a");
  EXPECT_EQ(o.find("b")->as_i64(), 3);
  o["c"] = "x";
  // The key "a" already holds 2. Its value is replaced and the key stays, so the lookup below
  // finds a null value rather than no member.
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
  // 2^63 is one more than the largest signed 64-bit number, so the signed view is empty instead of
  // wrapping to a negative.
  EXPECT_FALSE(Value(std::uint64_t{1} << 63).as_i64().has_value());
  EXPECT_FALSE(Value(std::int64_t{-1}).as_u64().has_value());
  EXPECT_EQ(Value(std::int64_t{-1}).as_f64(), -1.0);
  EXPECT_FALSE(Value("1").as_f64().has_value());
  // A double gives no integer view even when it is whole, while an integer does give a double
  // view, as -1 does above.
  EXPECT_FALSE(Value(2.0).as_u64().has_value());
}

TEST(JsonValue, DeepValuesAreReleasedWithoutDeepRecursion) {
  Value root;
  // Even rounds wrap the root in an array, odd rounds in an array inside an object, so a million
  // rounds nest about 1.5 million levels and the release has to cross both kinds. Moving the root
  // keeps each round cheap; copying it would walk the whole chain again.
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

TEST(JsonValue, CopiesMovesAndAssignmentsOwnTheirParts) {
  Value original(Object{{"list", Array{1, "two", Object{{"k", -3}}}}, {"text", std::string(100, 'x')}});
  Value copy = original;
  EXPECT_EQ(copy, original);
  // The push goes to the copy's own list, which grows from three items to four. The original's
  // list must still have three.
  copy.object_if()->find("list")->array_if()->push_back(4.5);
  EXPECT_NE(copy, original);
  EXPECT_EQ(original.get("list")->array_if()->size(), 3u);
  Value moved = std::move(copy);
  EXPECT_TRUE(copy.is_null());  // NOLINT(bugprone-use-after-move): a moved-from value is null
  EXPECT_EQ(moved.get("list")->array_if()->size(), 4u);
  // A value assigned one of its own parts keeps that part whole.
  moved = std::move(*moved.object_if()->find("list"));
  // The list was part of the very object being replaced, so the assignment has to take it out
  // before the old tree is freed.
  ASSERT_TRUE(moved.is_array());
  EXPECT_EQ(*moved.array_if()->at(1).string_if(), "two");
  moved = moved;  // self-assignment changes nothing
  EXPECT_EQ(moved.array_if()->size(), 4u);
  original = Value(std::int64_t{-1});
  EXPECT_EQ(original.type(), Value::Type::kInt);
  // Equality looks at the type as well as the number: integer 1 and double 1.0 differ.
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value(std::int64_t{-1}), Value(std::uint64_t{1}));
}

// A parse allocates every array and object once at its size: no spare room.
TEST(JsonValue, AParsedContainerHoldsNoSpareRoom) {
  std::string text = "[";
  // Each item is an array of three: a number, an array of two, and an object whose "a" holds
  // three. These are the capacities checked below.
  for (int i = 0; i < 1000; ++i) text += (i > 0 ? "," : "") + std::string("[1,[2,3],{\"a\":[4,5,6]}]");
  text += "]";
  auto value = parse(text);
  ASSERT_TRUE(value);
  const Array& outer = *value->array_if();
  EXPECT_EQ(outer.capacity(), 1000u);
  for (const Value& item : outer) {
    ASSERT_EQ(item.array_if()->capacity(), 3u);
    EXPECT_EQ(item.array_if()->at(1).array_if()->capacity(), 2u);
    EXPECT_EQ(item.array_if()->at(2).get("a")->array_if()->capacity(), 3u);
  }
}

// The object's members, against a std::map doing the same inserts, lookups
// and erasures.
TEST(JsonValue, ObjectAgreesWithAMapThroughInsertsAndErasures) {
  Object o;
  std::map<std::string, int> expected;
  std::uint64_t seed = 11;
  // Unsigned overflow wraps by definition, so a fixed seed gives the same sequence on each run.
  // The shift takes the better mixed high bits, and the remainder gives 0 to 499, so 3000 rounds
  // meet the same keys again and again.
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((seed >> 33) % 500);
  };
  for (int round = 0; round < 3000; ++round) {
    const int n = next();
    // The same number makes the same key. The tail of 0 to 19 letters spreads the key lengths from
    // 5 to 26 bytes.
    const std::string key = "key-" + std::to_string(n) + std::string(static_cast<std::size_t>(n % 20), 'x');
    // Every third round erases. The key may not be there, and then both containers must report
    // that nothing went.
    if (round % 3 == 2) {
      EXPECT_EQ(o.erase(key), expected.erase(key) == 1) << key;
    } else {
      o[key] = round;
      expected[key] = round;
    }
  }
  ASSERT_EQ(o.size(), expected.size());
  auto it = expected.begin();
  // Both are walked in step, so a member out of order fails as surely as a wrong value.
  for (const auto& [key, value] : o) {
    ASSERT_EQ(key, it->first);
    EXPECT_EQ(value, Value(it->second));
    ++it;
  }
  const Object copy = o;
  EXPECT_EQ(copy, o);
  Object moved = std::move(o);
  EXPECT_TRUE(o.empty());  // NOLINT(bugprone-use-after-move): a moved-from object is empty
  EXPECT_EQ(o.begin(), o.end());
  EXPECT_EQ(moved, copy);
  // The key passed in is the one stored in the member being erased, so erase must be done with it
  // before that member goes.
  moved.erase(moved.begin()->first);
  EXPECT_NE(moved, copy);
  EXPECT_EQ(Object(), Object::from_members({}));
}

// One value of every kind and form: strings held inside the value (up to
// kShortString bytes) and in a block of their own, arrays and objects empty
// and not.
std::vector<std::pair<std::string, Value>> every_form() {
  // The first is the longest string that fits inside the value, the second one byte longer, so the
  // two stand on either side of the change of form.
  const std::string shortest(Value::kShortString, 's');
  const std::string longer(Value::kShortString + 1, 'l');
  return {
      {"null", Value()},
      {"false", Value(false)},
      {"unsigned", Value(std::uint64_t{1} << 63)},
      {"signed", Value(std::int64_t{-7})},
      {"double", Value(2.5)},
      {"empty string", Value("")},
      {"short string", Value(shortest)},
      {"short string with a zero byte", Value(std::string_view("a\0b", 3))},
      {"string in a block", Value(longer)},
      {"long string", Value(std::string(1000, 'x'))},
      {"empty array", Value(Array{})},
      {"array", Value(Array{1, "two", std::string(40, 'z'), Array{Object{{"k", -1}}}})},
      {"empty object", Value(Object{})},
      {"object", Value(Object{{"a", std::string(30, 'a')}, {"b", Array{nullptr, true}}})},
  };
}

TEST(JsonValue, EveryFormCopiesMovesComparesAndFrees) {
  const auto forms = every_form();
  for (const auto& [name, original] : forms) {
    SCOPED_TRACE(name);
    Value copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_EQ(copy.type(), original.type());
    Value moved = std::move(copy);
    EXPECT_TRUE(copy.is_null());  // NOLINT(bugprone-use-after-move): a moved-from value is null
    EXPECT_EQ(moved, original);
    // It starts as a number, so the first assignment replaces another kind of value, and the
    // second then replaces an equal value of the same kind.
    Value assigned(12);
    assigned = moved;
    EXPECT_EQ(assigned, original);
    assigned = std::move(moved);
    EXPECT_EQ(assigned, original);
    // Each form differs from every other.
    for (const auto& [other_name, other] : forms) {
      if (other_name != name) {
        EXPECT_NE(original, other) << other_name;
      }
    }
    // A copy owns its parts: changing it leaves the original as it was.
    Value changed = original;
    if (Array* items = changed.array_if()) items->push_back(1);
    if (Object* members = changed.object_if()) (*members)["new"] = 1;
    // Strings are rebuilt one byte longer, which takes the string of exactly kShortString bytes
    // from the inner form to a block of its own. Numbers, booleans and null stay unchanged and are
    // left out of the check below.
    if (changed.is_string()) changed = Value(std::string(*changed.string_if()) + "!");
    if (changed.is_string() || changed.is_array() || changed.is_object()) {
      EXPECT_NE(changed, original);
    }
  }
}

TEST(JsonValue, StringsKeepTheirBytesInEitherForm) {
  // Each length takes a prefix of the repeating alphabet, so a lost, added or shifted byte shows
  // in the comparison.
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + i % 26));
    const Value v(text);
    ASSERT_TRUE(v.string_if().has_value()) << n;
    EXPECT_EQ(*v.string_if(), text);
    EXPECT_EQ(v, Value(std::string_view(text)));
    EXPECT_NE(v, Value(text + "x"));
    Value copy = v;
    const Value moved = std::move(copy);
    EXPECT_EQ(*moved.string_if(), text);
  }
  EXPECT_FALSE(Value(1).string_if().has_value());
  EXPECT_FALSE(Value(Array{}).string_if().has_value());
}

// The array's vector forms, against a std::vector doing the same.
TEST(JsonValue, ArrayAgreesWithAVector) {
  Array a;
  std::vector<int> expected;
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.begin(), a.end());
  std::uint64_t seed = 5;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((seed >> 33) % 1000);
  };
  // Six rounds add three items and erase one, a net gain of two. Once the size reaches 52 the last
  // case cuts it to 42, so the array keeps growing and shrinking and is not empty at the end.
  for (int round = 0; round < 2000; ++round) {
    const int n = next();
    switch (round % 6) {
      case 0:
      case 1:
        a.push_back(Value(n));
        expected.push_back(n);
        break;
      case 2: {
        // The remainder by size + 1 also allows the place just past the last item, where an insert
        // is valid. The erase below divides by the size alone, since there is no item to erase
        // there.
        const std::size_t at = expected.empty() ? 0 : static_cast<std::size_t>(n) % (expected.size() + 1);
        a.insert(a.begin() + at, Value(n));
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), n);
        break;
      }
      case 3:
        if (!expected.empty()) {
          const std::size_t at = static_cast<std::size_t>(n) % expected.size();
          a.erase(a.begin() + at);
          expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        }
        break;
      case 4:
        // Adding and popping leaves the contents as they were, so the vector needs no matching
        // step.
        a.emplace_back(std::to_string(n) + std::string(20, '-'));
        a.pop_back();
        break;
      case 5:
        if (expected.size() > 50) {
          a.resize(expected.size() - 10);
          expected.resize(expected.size() - 10);
        }
        break;
    }
  }
  ASSERT_EQ(a.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(a[i], Value(expected[i])) << i;
  EXPECT_EQ(a.front(), Value(expected.front()));
  EXPECT_EQ(a.back(), Value(expected.back()));
  EXPECT_THROW((void)a.at(a.size()), std::out_of_range);
  const std::size_t before = a.size();
  a.resize(before + 3);
  EXPECT_TRUE(a.back().is_null());
  // Removes the items at 1, 2 and 3, which undoes the growth by three above.
  a.erase(a.begin() + 1, a.begin() + 4);
  EXPECT_EQ(a.size(), before);
  const Array copy = a;
  EXPECT_EQ(copy, a);
  // The items are taken from a temporary copy, so the array itself stays whole for the comparison
  // that follows.
  std::vector<Value> taken = Array(copy).take_all();
  EXPECT_EQ(Array(std::move(taken)), a);
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_NE(a, copy);
}

// A parse makes its long strings in shared blocks: each keeps its bytes
// whatever its length (past a shared block's size it takes a block of its
// own), outlives the document it was taken from, and compares, copies and
// moves as any string does.
class ParsedStrings : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ParsedStrings, KeepTheirBytesAndOutliveTheirDocument) {
  const std::size_t length = GetParam();
  std::vector<std::string> texts;
  std::string doc = "[";
  for (int i = 0; i < 300; ++i) {
    // Letter and closing digit repeat together only after 130 items, so neighbouring texts differ.
    // At length 1 the digit replaces the letter.
    std::string text(length, static_cast<char>('a' + i % 26));
    if (!text.empty()) text.back() = static_cast<char>('0' + i % 10);
    doc += (i == 0 ? "\"" : ",\"") + text + "\"";
    texts.push_back(std::move(text));
  }
  doc += "]";
  std::vector<Value> kept;
  {
    auto parsed = parse(doc);
    ASSERT_TRUE(parsed) << parsed.error().text();
    Array* items = parsed->array_if();
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->size(), texts.size());
    // Taking every third string gives 100 in all, and kept[k] matches texts[k * 3].
    for (std::size_t i = 0; i < texts.size(); i += 3) kept.push_back(std::move((*items)[i]));
    // Item 1 was not moved out, so it still has its text. The copy has to keep it when the
    // document is dropped just below.
    Value copy = (*items)[1];
    *parsed = Value();
    EXPECT_EQ(copy, Value(texts[1]));
  }
  for (std::size_t k = 0; k < kept.size(); ++k) {
    ASSERT_TRUE(kept[k].string_if().has_value());
    EXPECT_EQ(*kept[k].string_if(), texts[k * 3]);
    EXPECT_EQ(kept[k], Value(texts[k * 3]));
  }
  // Let go of in another order than they were made.
  const std::size_t last = (kept.size() - 1) * 3;
  const Value moved = std::move(kept.back());
  kept.pop_back();
  // After the pop 99 strings are left, so half is 49. The first 49 go, and kept[k] then matches
  // texts[(49 + k) * 3].
  const std::size_t half = kept.size() / 2;
  kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(half));
  EXPECT_EQ(*moved.string_if(), texts[last]);
  for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(*kept[k].string_if(), texts[(half + k) * 3]);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ParsedStrings, ::testing::Values(1, 14, 15, 20, 64, 300, 70000));

// The strings of one parse let go on several threads at once: every block
// goes once, when its last string goes (the sanitizer builds check it).
TEST(JsonValue, ParsedStringsLetGoOnSeveralThreads) {
  std::string doc = "[";
  for (int i = 0; i < 4000; ++i) doc += (i == 0 ? "\"" : ",\"") + std::string(40, 'x') + std::to_string(i) + "\"";
  doc += "]";
  auto parsed = parse(doc);
  ASSERT_TRUE(parsed);
  std::vector<std::vector<Value>> shares(4);
  Array* items = parsed->array_if();
  // Dealing the strings out in turn puts neighbours on different threads, so strings from one
  // shared block are released from several sides.
  for (std::size_t i = 0; i < items->size(); ++i) shares[i % 4].push_back(std::move((*items)[i]));
  *parsed = Value();
  std::vector<std::thread> threads;
  for (std::vector<Value>& share : shares) {
    // Each thread empties its own vector through a reference. The outer vector is not resized
    // meanwhile and outlives the joins, so the reference stays valid.
    threads.emplace_back([&share] {
      while (!share.empty()) share.pop_back();
    });
  }
  for (std::thread& thread : threads) thread.join();
}
