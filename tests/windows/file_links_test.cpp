// Names looked at and trees removed without following a reparse point. Wine
// makes no reparse points of its own, but shows a Unix link to a folder as
// one; ctest makes such links before this binary runs and names their folder
// in TESSARY_TEST_FOLDER_LINKS (tests/windows.cmake).
#include "platform/file_links.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "base/path_text.hpp"
#include "temp_folder.hpp"

namespace fs = std::filesystem;
namespace platform = tessary::platform;
using tessary::testing::put;
using tessary::testing::slurp;

namespace {

// The folder of the links ctest made: outside/keep.txt, tree/inner/own.txt
// and tree/link, a link to outside.
std::optional<fs::path> folder_links() { return tessary::testing::folder_from_env("TESSARY_TEST_FOLDER_LINKS"); }

TEST(FileLinks, TypesOfNamesAndPlainTrees) {
  tessary::testing::TempFolder tmp;
  put(tmp / "tree/a/b/c.txt", "c");
  put(tmp / "tree/d.txt", "d");
  std::error_code ec;
  EXPECT_EQ(platform::entry_type(tmp / "tree", ec), fs::file_type::directory);
  EXPECT_FALSE(ec);
  EXPECT_EQ(platform::entry_type(tmp / "tree/d.txt", ec), fs::file_type::regular);
  EXPECT_EQ(platform::entry_type(tmp / "missing", ec), fs::file_type::not_found);
  EXPECT_TRUE(ec);
  EXPECT_EQ(platform::entry_type(tmp / "missing/deeper", ec), fs::file_type::not_found);
  EXPECT_TRUE(ec);

  EXPECT_EQ(platform::remove_tree(tmp / "missing", ec), 0u);
  EXPECT_FALSE(ec);
  EXPECT_EQ(platform::remove_tree(tmp / "tree/d.txt", ec), 1u);
  EXPECT_FALSE(ec);
  put(tmp / "tree/d.txt", "d");
  // tree, a, b, c.txt, d.txt
  EXPECT_EQ(platform::remove_tree(tmp / "tree", ec), 5u);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_FALSE(fs::exists(tmp / "tree"));
}

TEST(FileLinks, AFolderLinkIsSeenAsItselfAndNeverEntered) {
  const auto links = folder_links();
  if (!links) GTEST_SKIP() << "no folder links were made for this run (ctest makes them)";
  std::error_code ec;
  EXPECT_EQ(platform::entry_type(*links / "tree/link", ec), fs::file_type::symlink);
  EXPECT_EQ(platform::entry_type(*links / "outside", ec), fs::file_type::directory);
  // What the C++ library here cannot tell: it takes the link for its folder.
  EXPECT_EQ(fs::symlink_status(*links / "tree/link").type(), fs::file_type::directory);

  // Wine cannot remove the link itself, which a real Windows removes as a
  // folder; either way what it points to stays.
  const std::uintmax_t removed = platform::remove_tree(*links / "tree", ec);
  if (ec) {
    EXPECT_EQ(removed, static_cast<std::uintmax_t>(-1));
    EXPECT_EQ(platform::entry_type(*links / "tree/link", ec), fs::file_type::symlink);
  } else {
    EXPECT_FALSE(fs::exists(*links / "tree"));
  }
  EXPECT_EQ(slurp(*links / "outside/keep.txt"), "keep\n");
}

}  // namespace
