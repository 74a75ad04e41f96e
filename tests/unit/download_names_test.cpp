// The temporary names of downloads (each download's own, fitting the longest
// name a file system takes) and the removal of those that launchers which
// died left, on real files.

#include <gtest/gtest.h>

#include <set>

#include "base/path_text.hpp"
#include "base/utf8_codepoint.hpp"
#include "platform/temporary_files.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "sync/file_sync.hpp"
#include "sync/leftovers.hpp"

using namespace tessary;
using namespace tessary::sync;
using tessary::testing::TempDir;
using tessary::testing::write_file;
namespace fs = std::filesystem;

// Seven names from 5 to 255 bytes are each asked for three times, and one set collects all 21
// paths, so a name repeated for the same target or for another one fails the insert.
TEST(DownloadNames, EachDownloadHasANameOfItsOwnThatFits) {
  TempDir dir;
  std::string three_bytes;
  for (int i = 0; i < 85; ++i) three_bytes += "\xE2\x82\xAC";  // "€", 255 bytes
  std::string two_bytes;
  for (int i = 0; i < 127; ++i) two_bytes += "\xD0\xB6";  // "ж", 254 bytes
  const std::string names[] = {
      "a.jar",    std::string(200, 'n'), std::string(226, 'n'), std::string(247, 'n'), std::string(255, 'n'), two_bytes,
      three_bytes};
  std::set<fs::path> seen;
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    const fs::path target = dir / "mods" / base::path_from_utf8(name);
    for (int i = 0; i < 3; ++i) {
      const fs::path temp = download_temp_path(target);
      const std::string temp_name = base::utf8_of(temp.filename());
      EXPECT_TRUE(seen.insert(temp).second) << temp_name;
      EXPECT_EQ(temp.parent_path(), target.parent_path());
      EXPECT_LE(temp_name.size(), kLongestFileName);
      // A cut must fall between characters. Keeping 200 bytes of the name made of three-byte
      // signs, for instance, would leave 66 whole signs and two stray bytes, which is not valid
      // UTF-8.
      EXPECT_TRUE(base::is_valid_utf8(temp_name));
      EXPECT_TRUE(is_download_temp_name(temp_name)) << temp_name;
      // The target's name, cut short only when the whole would not fit.
      const std::size_t kept = temp_name.rfind('.', temp_name.size() - std::string_view(".download").size() - 1);
      // The search runs backwards from the character before ".download", so it finds the dot in
      // front of the numbers and not the suffix's own. For "a.jar.1234-0-0a1b2c3d.download", 30
      // bytes long, it starts at 20 and stops at 5, leaving "a.jar".
      EXPECT_TRUE(name.starts_with(temp_name.substr(0, kept)));
      // Names of up to 200 bytes must survive whole. For longer ones only a matching beginning is
      // required, as the room left depends on how long the numbers are.
      if (name.size() <= 200) {
        EXPECT_EQ(temp_name.substr(0, kept), name);
      }
      // The file can be made.
      write_file(temp, "x");
      EXPECT_TRUE(fs::exists(temp));
    }
  }
}

// An accepted name is a non-empty beginning, a dot, two decimal numbers and eight lower-case hex
// digits joined by dashes, then ".download". Each refused row breaks this in one place, such as
// seven hex digits, capitals, an empty first number or nothing before the dot; the last row is a
// temporary name of another kind.
TEST(DownloadNames, OnlyTheLaunchersOwnNamesAreTakenForTemporaryOnes) {
  const std::pair<const char*, bool> rows[] = {
      {"a.jar.1234-0-0a1b2c3d.download", true},
      {".x.77-12-ffffffff.download", true},
      {"a.jar.download", false},
      {"a.jar.1234-0-0a1b2c3.download", false},
      {"a.jar.1234-0-0A1B2C3D.download", false},
      {"a.jar.1234-x-0a1b2c3d.download", false},
      {"a.jar.-0-0a1b2c3d.download", false},
      {".1234-0-0a1b2c3d.download", false},
      {"a.jar.1234-0-0a1b2c3d", false},
      {".profile-state.json.1234-0.tmp", false},
  };
  for (const auto& [name, ours] : rows) EXPECT_EQ(is_download_temp_name(name), ours) << name;
}

TEST(DownloadNames, TheLeftoversOfDeadLaunchersGoAndNothingElse) {
  tessary::testing::LogCapture log;
  TempDir dir;
  const fs::path data = dir / "data";
  const fs::path game = dir / "game";
  const fs::path gone[] = {
      data / "assets/objects/aa/big.bin.4242-3-0a1b2c3d.download",
      game / "mods/dropped.jar.17-0-ffff0000.download",
      data / platform::temporary_file_name("profile-state.json", 4242, 0),
  };
  // Each of these comes close to being removed: a finished file beside its leftover, a .download
  // without the numbers, a state file's temporary name outside the data folder, and a temporary
  // name made for a different file.
  const fs::path kept[] = {
      data / "assets/objects/aa/big.bin",
      game / "mods/mine.download",
      game / "mods/sub" / platform::temporary_file_name("profile-state.json", 4242, 0),
      data / platform::temporary_file_name("settings.json", 4242, 0),
      game / "saves/world/level.dat",
  };
  for (const fs::path& path : gone) write_file(path, "left");
  for (const fs::path& path : kept) write_file(path, "kept");
  // The result counts the files removed, three here, and the log must hold one line for each of
  // them.
  EXPECT_EQ(remove_leftovers(data, game), std::size(gone));
  for (const fs::path& path : gone) EXPECT_FALSE(fs::exists(path)) << path;
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(log.lines_with("sync leftover removed path=").size(), std::size(gone));
  // Missing folders hold nothing to remove.
  EXPECT_EQ(remove_leftovers(dir / "none", dir / "neither"), 0u);
}

#ifndef _WIN32
// The file behind the link bears a name that would be removed inside the game folder, so only the
// link protects it. Left out on Windows, where making a symbolic link usually needs a special
// right.
TEST(DownloadNames, TheLeftoversAreNotSoughtThroughALink) {
  TempDir dir;
  const fs::path elsewhere = dir / "elsewhere";
  write_file(elsewhere / "x.jar.1-0-0a1b2c3d.download", "not below the folders");
  fs::create_directories(dir / "game");
  fs::create_directory_symlink(elsewhere, dir / "game/linked");
  EXPECT_EQ(remove_leftovers(dir / "data", dir / "game"), 0u);
  EXPECT_TRUE(fs::exists(elsewhere / "x.jar.1-0-0a1b2c3d.download"));
}
#endif
