#include "base/pooled_text.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace tessary;

namespace {

// A text gives back what it was made from, made on its own or in a pool,
// with a zero byte after it.
class PooledTextRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(PooledTextRoundTrip, GivesBackTheSameText) {
  const std::string& text = GetParam();
  base::TextPool pool;
  for (const base::PooledText& made : {base::PooledText(text), pool.make(text)}) {
    EXPECT_EQ(made.view(), text);
    EXPECT_EQ(made.str(), text);
    EXPECT_EQ(made.size(), text.size());
    EXPECT_EQ(made.empty(), text.empty());
    EXPECT_EQ(std::strlen(made.c_str()), text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    EXPECT_EQ(made.c_str()[text.size()], '\0');
    EXPECT_EQ(fmt::format("{}", made), text);
    std::ostringstream out;
    out << made;
    EXPECT_EQ(out.str(), text);
    EXPECT_TRUE(made == text);
    EXPECT_FALSE(made == text + "x");
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, PooledTextRoundTrip,
                         ::testing::Values("", "a", "files/g0/f000000.bin", std::string("with\0zero", 9),
                                           "\xD0\x9F\xD1\x80\xD0\xB8", std::string(5000, 'p'),
                                           // Larger than a pool's block: a block of its own.
                                           std::string((64 << 10) + 1, 'q')));

// Texts made one after another lie one after another in the pool's blocks,
// and each keeps its own bytes when the pool moves on to a new block.
TEST(TextPool, TextsLieSideBySideAndKeepTheirBytes) {
  base::TextPool pool;
  const base::PooledText first = pool.make("abc");
  const base::PooledText second = pool.make("de");
  EXPECT_EQ(second.data(), first.data() + 4);
  std::vector<base::PooledText> many;
  for (int i = 0; i < 20000; ++i) many.push_back(pool.make(fmt::format("mods/file-{}.jar", i)));
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(many[i], fmt::format("mods/file-{}.jar", i));
  EXPECT_EQ(first, "abc");
  EXPECT_EQ(second, "de");
}

// Texts outlive their pool; copies share the bytes and outlive the text they
// were copied from; a text assigned over keeps nothing of what it held.
TEST(TextPool, TextsOutliveThePoolAndEachOther) {
  std::optional<base::PooledText> copy;
  std::vector<base::PooledText> kept;
  {
    base::TextPool pool;
    base::PooledText made = pool.make("assembly/config/a.cfg");
    copy = made;
    EXPECT_EQ(copy->data(), made.data());
    for (int i = 0; i < 1000; ++i) kept.push_back(pool.make(std::to_string(i)));
    base::PooledText moved = std::move(made);
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(moved, "assembly/config/a.cfg");
  }
  EXPECT_EQ(*copy, "assembly/config/a.cfg");
  base::PooledText other = kept[10];
  other = *copy;
  EXPECT_EQ(other, "assembly/config/a.cfg");
  other = "own";
  EXPECT_EQ(other, "own");
  copy.reset();
  kept.erase(kept.begin(), kept.begin() + 500);
  EXPECT_EQ(kept.front(), "500");
  EXPECT_EQ(kept.back(), "999");
}

// Copies of one pool's texts made and let go on several threads at once
// leave every text whole (the sanitizer builds check the blocks' counts).
TEST(TextPool, CopiesOnSeveralThreads) {
  base::TextPool pool;
  std::vector<base::PooledText> texts;
  for (int i = 0; i < 256; ++i) texts.push_back(pool.make(fmt::format("t{}", i)));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&texts] {
      for (int round = 0; round < 200; ++round) {
        std::vector<base::PooledText> copies(texts.begin(), texts.end());
        for (std::size_t i = 0; i < copies.size(); ++i) ASSERT_EQ(copies[i], fmt::format("t{}", i));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  texts.clear();
}

TEST(PooledText, OrdersByBytes) {
  EXPECT_LT(base::PooledText("B"), base::PooledText("a"));
  EXPECT_LT(base::PooledText("a"), base::PooledText("ab"));
  EXPECT_LT(base::PooledText(""), std::string_view("a"));
  EXPECT_EQ(base::PooledText("x") <=> base::PooledText("x"), std::strong_ordering::equal);
}

}  // namespace
