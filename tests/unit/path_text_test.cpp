#include "base/path_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

using tessary::base::generic_utf8_of;
using tessary::base::path_from_utf8;
using tessary::base::utf8_of;
namespace fs = std::filesystem;

namespace {

// "Сборка" (Cyrillic), "游戏" (CJK) and a Deseret letter (beyond 16 bits).
constexpr const char* kCyrillic = "\xD0\xA1\xD0\xB1\xD0\xBE\xD1\x80\xD0\xBA\xD0\xB0";
constexpr const char* kCjk = "\xE6\xB8\xB8\xE6\x88\x8F";
constexpr const char* kDeseret = "\xF0\x90\x90\x80";

TEST(PathText, UtfEightTextsAreThePathsNames) {
  for (const std::string& text : {std::string("plain"), std::string(kCyrillic), std::string(kCjk),
                                  std::string(kDeseret), std::string(kCyrillic) + "/mods/" + kCjk + ".jar"}) {
    const fs::path path = path_from_utf8(text);
    EXPECT_EQ(generic_utf8_of(path), text);
    EXPECT_EQ(utf8_of(path_from_utf8(utf8_of(path))), utf8_of(path)) << text;
  }
  // The parts are the parts of the text.
  const fs::path nested = path_from_utf8(std::string(kCyrillic) + "/" + kCjk);
  EXPECT_EQ(utf8_of(nested.filename()), kCjk);
  EXPECT_EQ(utf8_of(nested.parent_path()), kCyrillic);
#ifdef _WIN32
  // UTF-16 inside: one unit per letter, a surrogate pair for the Deseret one.
  EXPECT_EQ(path_from_utf8(kCyrillic).native(), L"\u0421\u0431\u043e\u0440\u043a\u0430");
  EXPECT_EQ(path_from_utf8(kDeseret).native(), L"\xD801\xDC00");
  // The system's own separator where the path joins its parts.
  EXPECT_EQ(utf8_of(path_from_utf8(kCyrillic) / path_from_utf8(kCjk)), std::string(kCyrillic) + "\\" + kCjk);
#else
  EXPECT_EQ(path_from_utf8(kCyrillic).native(), kCyrillic);
  EXPECT_EQ(utf8_of(path_from_utf8(kCyrillic) / path_from_utf8(kCjk)), std::string(kCyrillic) + "/" + kCjk);
#endif
}

TEST(PathText, WhatIsNotUtfEight) {
#ifdef _WIN32
  // Bytes that are not UTF-8 have no UTF-16 form; unpaired surrogates no UTF-8 one.
  EXPECT_EQ(path_from_utf8("a\xFF"
                           "b\xC3")
                .native(),
            L"a\uFFFDb\uFFFD");
  EXPECT_EQ(utf8_of(fs::path(std::wstring(L"x\xD800y\xDC00"))), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
#else
  // A Linux name is bytes, whatever they are.
  EXPECT_EQ(path_from_utf8("a\xFF"
                           "b\xC3")
                .native(),
            "a\xFF"
            "b\xC3");
  EXPECT_EQ(utf8_of(fs::path("a\xFF"
                             "b")),
            "a\xFF"
            "b");
#endif
}

// A file made under a Cyrillic name is found under that name by the system.
TEST(PathText, TheSystemSeesTheSameNames) {
  tessary::testing::TempDir dir;
  const fs::path folder = dir.path() / path_from_utf8(kCyrillic);
  fs::create_directories(folder);
  std::ofstream(folder / path_from_utf8(std::string(kCjk) + ".txt")) << "content";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(utf8_of(entry.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{kCyrillic});
  std::ifstream in(dir.path() / path_from_utf8(std::string(kCyrillic) + "/" + kCjk + ".txt"));
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "content");
}

}  // namespace
