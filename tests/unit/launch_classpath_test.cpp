/*
 * Checks which jars a launch puts on the classpath, which native jars it finds and which libraries
 * it reports missing, using real files in a temporary folder. The fixture lays out libraries and
 * versions below one data folder, hands collect_classpath a description written in the test and
 * compares the entries as strings. Several files that must not be chosen are put on disk too, so
 * that their absence from the result comes from a rule. The missing-library cases do the reverse:
 * they leave the folder empty and pass the system as a parameter.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launch/libraries.hpp"
#include "model/json_text_reader.hpp"
#include "support/case_name.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
namespace fs = std::filesystem;

namespace {

// Googletest builds a new fixture for each test, so data_ starts afresh and jars written by one
// test can't turn up in the scan of another.
class Classpath : public ::testing::Test {
 protected:
  fs::path libs() const { return data_.path() / "libraries"; }
  void jar(const std::string& rel) { tessary::testing::write_file(libs() / rel, "jar"); }
  // The file holds just {} because collect passes the description separately; the returned path
  // matters for its folder, where the client jars lie.
  fs::path version(const std::string& id) {
    const fs::path path = data_.path() / "versions" / id / (id + ".json");
    tessary::testing::write_file(path, "{}");
    return path;
  }
  std::vector<std::string> collect(const fs::path& version_json, std::string_view description) {
    auto classpath = launch::collect_classpath(data_.path(), version_json, json::parse(description).value());
    // ASSERT_TRUE can't stand in a function that returns a value. A failure is recorded here and
    // an empty list goes back, so a test that expects no entries still fails when the collection
    // does.
    EXPECT_TRUE(classpath) << classpath.error().chain();
    return classpath.value_or(std::vector<std::string>{});
  }
  std::string lib(const std::string& rel) const { return (libs() / tessary::testing::native_path(rel)).string(); }

  tessary::testing::TempDir data_;
};

TEST_F(Classpath, LibrariesInDescriptionOrderThenTheClientJars) {
  jar("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar");
  jar("com/mojang/brigadier/1.0.18/brigadier-1.0.18.jar");
  jar("net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar");
  // This jar is on disk, so only the osx rule of its library can keep it off the classpath.
  jar("mac/only.jar");
  const fs::path json_path = version("1.20.1-forge");
  tessary::testing::write_file(json_path.parent_path() / "client.jar", "c");
  tessary::testing::write_file(json_path.parent_path() / "1.20.1-forge.jar", "f");
  // Present but not expected: the description's "jar" names base, and that jar is taken although
  // "id" trims to 1.20.1.
  tessary::testing::write_file(data_.path() / "versions/1.20.1/1.20.1.jar", "v");
  tessary::testing::write_file(data_.path() / "versions/base/base.jar", "b");

  // The spaces check that ids, paths and names are trimmed, and the second library that an
  // artifact path wins over the name ignored:x:1. An empty rules list allows the library. Repeated
  // jars keep their first place, a library without a file is passed over, and so is an entry that
  // is no object.
  const auto classpath = collect(json_path, R"({
    "id": " 1.20.1 ", "jar": "base",
    "libraries": [
      {"name": "com.mojang:brigadier:1.0.18"},
      {"downloads": {"artifact": {"path": " org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar "}}, "name": "ignored:x:1"},
      {"name": "mac:only:1", "downloads": {"artifact": {"path": "mac/only.jar"}},
       "rules": [{"action": "allow", "os": {"name": "osx"}}]},
      {"name": "net.minecraft:launchwrapper:1.12", "rules": []},
      {"name": "com.mojang:brigadier:1.0.18"},
      {"name": "missing:jar:1"},
      {"name": " net.minecraft:launchwrapper:1.12"},
      {"downloads": {"artifact": {}}, "name": "com.mojang:brigadier:1.0.18"},
      {"downloads": {}, "name": "net.minecraft:launchwrapper:1.12"},
      "not an object"
    ]})");
  EXPECT_EQ(classpath, (std::vector<std::string>{
                           lib("com/mojang/brigadier/1.0.18/brigadier-1.0.18.jar"),
                           lib("org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar"),
                           lib("net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar"),
                           (json_path.parent_path() / "client.jar").string(),
                           (json_path.parent_path() / "1.20.1-forge.jar").string(),
                           (data_.path() / tessary::testing::native_path("versions/base/base.jar")).string(),
                       }));
}

// The one library named has no file, which starts the scan. It takes a/one.jar and a/b/two.jar,
// and leaves out the natives jar, the upper-case extension and the text file.
TEST_F(Classpath, WithoutAnyLibraryJarTheTreeIsScanned) {
  jar("a/one.jar");
  jar("a/b/two.jar");
  jar("a/lwjgl-natives-linux.jar");
  jar("a/UPPER.JAR");
  tessary::testing::write_file(libs() / "a/readme.txt", "t");
  const fs::path json_path = version("1.12.2");
  tessary::testing::write_file(json_path.parent_path() / "client.jar", "c");
  const auto classpath = collect(json_path, R"({"libraries": [{"name": "gone:lib:1"}]})");
  // The count is asserted first because end() - 1 and back() need a filled list: two scanned jars,
  // then client.jar.
  ASSERT_EQ(classpath.size(), 3u);
  std::vector<std::string> jars(classpath.begin(), classpath.end() - 1);
  // Directory iteration has no set order, so the scanned jars are sorted before they are compared.
  std::sort(jars.begin(), jars.end());
  EXPECT_EQ(jars, (std::vector<std::string>{lib("a/b/two.jar"), lib("a/one.jar")}));
  EXPECT_EQ(classpath.back(), (json_path.parent_path() / "client.jar").string());
}

TEST_F(Classpath, PathsFromTheDescriptionStayInsideTheirFolders) {
  tessary::testing::write_file(data_.path() / "outside.jar", "o");
  tessary::testing::write_file(data_.path() / "versions/x.jar", "o");
  const fs::path json_path = version("1.20.1");
  // Seen from libraries, ../outside.jar is a file that exists, so an empty result shows that the
  // path was refused and not just missing. The test puts nothing below libraries, so a scan has
  // nothing to add either.
  const auto classpath = collect(json_path, R"({
    "id": "..", "jar": "../versions",
    "libraries": [
      {"downloads": {"artifact": {"path": "../outside.jar"}}},
      {"downloads": {"artifact": {"path": "/etc/passwd"}}},
      {"name": "..:..:x"}
    ]})");
  EXPECT_EQ(classpath, std::vector<std::string>{});
}

// Java splits a class path at each separator and knows no escape: with ':' the last entry would be
// read as /home/me/My and Games/y.jar. The colon in C:\a.jar is no obstacle when the separator is
// ';'.
TEST_F(Classpath, ASeparatorInAnEntryIsRefusedWhenJoined) {
  EXPECT_EQ(launch::join_classpath({"/a/x.jar", "/b/y.jar"}, ':').value(), "/a/x.jar:/b/y.jar");
  EXPECT_EQ(launch::join_classpath({"C:\\a.jar", "D:\\b.jar"}, ';').value(), "C:\\a.jar;D:\\b.jar");
  EXPECT_EQ(launch::join_classpath({}, ':').value(), "");
  auto joined = launch::join_classpath({"/a/x.jar", "/home/me/My:Games/y.jar"}, ':');
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().message(), "classpath entry holds the path separator ':': /home/me/My:Games/y.jar");
}

TEST(NativeJars, AreListedDepthFirstWithoutFollowingLinks) {
  tessary::testing::TempDir dir;
  tessary::testing::write_file(dir / "libraries/a/lwjgl-3.3.3-natives-linux.jar", "n");
  tessary::testing::write_file(dir / "libraries/a/b/glfw-natives-linux.jar", "n");
  tessary::testing::write_file(dir / "libraries/a/plain.jar", "p");
  tessary::testing::write_file(dir / "libraries/a/UPPER-natives-linux.JAR", "p");
  tessary::testing::write_file(dir / "other/x-natives-linux.jar", "n");
  // Where links can't be made the test goes on without one; the other names are checked all the
  // same.
  if (tessary::testing::can_make_links()) fs::create_directory_symlink(dir / "other", dir / "libraries/linked");
  auto jars = launch::list_native_jars(dir / "libraries");
  ASSERT_TRUE(jars) << jars.error().chain();
  std::vector<std::string> names;
  for (const auto& p : *jars) names.push_back(p.lexically_relative(dir / "libraries").generic_string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a/b/glfw-natives-linux.jar", "a/lwjgl-3.3.3-natives-linux.jar"}));

  // A folder that does not exist counts as one without natives: an empty list, not an error.
  auto none = launch::list_native_jars(dir / "missing");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// Which libraries a launch misses on each system: the rules are read with the
// system's name, and a jar whose path names another system (or another
// architecture) is never fetched there, so it is not missed.
struct MissingCase {
  std::string name;
  // Not owned: it points to a constant of the core. It must describe the same system as paths,
  // since the two are passed on side by side.
  const core::LaunchPlatform* platform;
  core::TargetPlatform paths;
  // Each row needs exactly three entries, in description order, because the expected message is
  // put together from indexes 0 to 2.
  std::vector<std::string> missing;
};

class MissingLibraries : public ::testing::TestWithParam<MissingCase> {};

// No jar is written, so each library that applies to the system is missing. Of the eight, Linux
// x64 keeps the plain lwjgl, its natives-linux and linuxonly; Windows x64 drops the x86 and arm64
// natives as well.
TEST_P(MissingLibraries, AreThoseTheSystemFetches) {
  const auto& c = GetParam();
  tessary::testing::TempDir data;
  const auto description = json::parse(R"({"libraries": [
      {"name": "org.lwjgl:lwjgl:3.3.3"},
      {"name": "org.lwjgl:lwjgl:3.3.3:natives-windows"},
      {"name": "org.lwjgl:lwjgl:3.3.3:natives-windows-x86"},
      {"name": "org.lwjgl:lwjgl:3.3.3:natives-windows-arm64"},
      {"name": "org.lwjgl:lwjgl:3.3.3:natives-linux"},
      {"name": "org.lwjgl:lwjgl:3.3.3:natives-macos"},
      {"name": "com.example:winonly:1", "rules": [{"action": "allow", "os": {"name": "windows"}}]},
      {"name": "com.example:linuxonly:1", "rules": [{"action": "allow", "os": {"name": "linux"}}]}
    ]})")
                               .value();
  std::vector<std::string> missing;
  for (const fs::path& jar : launch::missing_libraries(description, data / "libraries", *c.platform, c.paths)) {
    missing.push_back(jar.lexically_relative(data / "libraries").generic_string());
  }
  EXPECT_EQ(missing, c.missing);
  auto refused = launch::refuse_missing_libraries(description, data / "libraries", *c.platform, c.paths);
  ASSERT_FALSE(refused);
  const auto at = [&](const std::string& rel) { return (data / "libraries" / tessary::testing::native_path(rel)).string(); };
  EXPECT_EQ(refused.error().message(),
            "missing library " + at(c.missing[0]) + ", " + at(c.missing[1]) + ", " + at(c.missing[2]));
}

// Both rows run on either build, because the system comes from the row and not from the machine.
INSTANTIATE_TEST_SUITE_P(Platforms, MissingLibraries,
                         ::testing::Values(MissingCase{"Linux",
                                                       &core::kLinuxX64,
                                                       {core::PlatformOs::Linux, core::PlatformArch::X64},
                                                       {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar",
                                                        "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar",
                                                        "com/example/linuxonly/1/linuxonly-1.jar"}},
                                           MissingCase{"Windows",
                                                       &core::kWindowsX64,
                                                       {core::PlatformOs::Windows, core::PlatformArch::X64},
                                                       {"org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar",
                                                        "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar",
                                                        "com/example/winonly/1/winonly-1.jar"}}),
                         tessary::testing::CaseName());

}  // namespace
