// The platform filter, the version description's entry and its download
// entries, library paths and manifest path prefixes.

#include "sync/version_metadata.hpp"

#include <gtest/gtest.h>

#include "core/game_folders.hpp"
#include "model/json_writer.hpp"
#include "support/json_text.hpp"

using namespace tessary;
using tessary::testing::json_array_items;
using tessary::testing::parsed_json;
using namespace tessary::sync;
using namespace tessary::core;

namespace {

// Writes a list of entries as one JSON string, so that a single comparison covers the number of
// entries, their order and each field. The expected strings must therefore have their keys in the
// order path, sha1, sha256, size, url.
std::string compact(const std::vector<json::Value>& entries) {
  return json::to_compact(json::Value(json::Array(entries)));
}

// With the target passed in, the answers for both systems can be checked on whichever one runs the
// tests.
const TargetPlatform kLinux{PlatformOs::Linux, PlatformArch::X64};
const TargetPlatform kWindows{PlatformOs::Windows, PlatformArch::X64};

// Sets what the choice of a description depends on in these tests; nullopt stands for a profile
// that names no loader or no version.
model::ServerProfile profile_with(std::optional<std::string> loader, std::optional<std::string> mc) {
  model::ServerProfile profile;
  profile.name = "p";
  profile.loader = std::move(loader);
  profile.minecraft_version = std::move(mc);
  return profile;
}

}  // namespace

// Tokens come out in lower case, in path order and with repeats kept.
TEST(PlatformTokens, AreTheRunsOfLettersDigitsAndUnderscores) {
  // Dots split 3.3.3 into three tokens, while the underscore holds x86_64 together. That keeps the
  // 64-bit name apart from a lone x86, which stands for a foreign architecture in the table below.
  EXPECT_EQ(path_tokens("libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows-x86_64.jar"),
            (std::vector<std::string>{"libraries", "org", "lwjgl", "lwjgl", "3", "3", "3", "lwjgl", "3", "3", "3",
                                      "natives", "windows", "x86_64", "jar"}));
  // The bytes of Ä are no ASCII letters and separate tokens like punctuation does, so only x is
  // left of the last part. Several separators in a row give no empty token.
  EXPECT_EQ(path_tokens("A--B__c//ÄX"), (std::vector<std::string>{"a", "b__c", "x"}));
  EXPECT_TRUE(path_tokens("--/..").empty());
}

// System and architecture are judged apart, and a path must pass both. A foreign word refuses the
// path unless the platform's own word stands beside it: natives-linux-windows.jar suits both
// systems and natives-arm-x64.jar suits x64, but natives-windows-arm64.jar fails on x64 Windows by
// its architecture. A path without such words suits every target.
TEST(PlatformTokens, OwnSystemAndArchitectureOutweighTheOthers) {
  // Words that mean nothing to the filter refuse nothing: arm32 and armhf pass on x64, while arm
  // and armv7 do not. The tokens x86 and 64 in a row count as x64, though x86 alone is foreign.
  // win32 names the system rather than an architecture, so it suits 64-bit Windows. natives_linux
  // is a single token because of its underscore and names no system, so it passes on Windows too.
  const struct {
    const char* path;
    bool linux;
    bool windows;
  } cases[] = {
      {"lwjgl-3.3.3-natives-windows.jar", false, true},
      {"lwjgl-3.3.3-natives-windows-x86_64.jar", false, true},
      {"lwjgl-3.3.3-natives-windows-x86.jar", false, false},
      {"lwjgl-3.3.3-natives-windows-arm64.jar", false, false},
      {"lwjgl-3.3.3-natives-linux.jar", true, false},
      {"lwjgl-3.3.3-natives-linux-arm64.jar", false, false},
      {"lwjgl-3.3.3-natives-linux-aarch_64.jar", false, false},
      {"lwjgl-3.3.3-natives-linux-arm32.jar", true, false},
      {"lwjgl-3.3.3-natives-linux-armv7.jar", false, false},
      {"lwjgl-3.3.3-natives-macos-arm64.jar", false, false},
      {"lwjgl-3.3.3-natives-osx.jar", false, false},
      {"natives-darwin.jar", false, false},
      {"mods/plain.jar", true, true},
      {"", true, true},
      {"mods/linux-compat.jar", true, false},
      {"mods/osx-tweaks.jar", false, false},
      {"natives-linux-windows.jar", true, true},
      {"natives-arm-x64.jar", true, true},
      {"natives-x86-64.jar", true, true},
      {"natives-x86.jar", false, false},
      {"natives-i386.jar", false, false},
      {"natives-i686.jar", false, false},
      {"natives-amd64.jar", true, true},
      {"natives-arm-64.jar", false, false},
      {"natives-win32.jar", false, true},
      {"natives-win64.jar", false, true},
      {"natives-win.jar", false, true},
      {"NATIVES-LINUX.JAR", true, false},
      {"natives-arm.jar", false, false},
      {"natives-armhf.jar", true, true},
      {"natives_linux.jar", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_platform_path(c.path, kLinux), c.linux) << "linux " << c.path;
    EXPECT_EQ(is_platform_path(c.path, kWindows), c.windows) << "windows " << c.path;
  }
  // The words of paths and the words of the rules name the same system.
  EXPECT_EQ(current_platform().os == PlatformOs::Windows, kThisPlatform.os_name == "windows");
  // The file name holds no architecture word, so the system alone decides here.
  EXPECT_TRUE(is_current_platform_path("natives-" + std::string(kThisPlatform.os_name) + ".jar"));
  EXPECT_FALSE(
      is_current_platform_path(kThisPlatform.os_name == "windows" ? "natives-linux.jar" : "natives-windows.jar"));
}

TEST(PlatformFilter, KeepsObjectsWhosePathSuitsThePlatform) {
  // The number 5 and the string "s" are dropped on both systems because they are no objects.
  // Objects whose path is blank, no string or absent stay, since no word in them speaks against
  // the platform; the filter leaves it to later steps to deal with them.
  const auto entries = json_array_items(
      R"([{"path":"a-linux.jar"},{"path":" b-windows.jar "},5,{"path":"  "},{"path":7},{"url":"x"},"s",{"path":"c.jar"}])");
  EXPECT_EQ(compact(filter_platform_files(entries, kLinux)),
            R"([{"path":"a-linux.jar"},{"path":"  "},{"path":7},{"url":"x"},{"path":"c.jar"}])");
  // The path keeps the blanks around it: the filter selects entries and does not rewrite them.
  EXPECT_EQ(compact(filter_platform_files(entries, kWindows)),
            R"([{"path":" b-windows.jar "},{"path":"  "},{"path":7},{"url":"x"},{"path":"c.jar"}])");
}

// A candidate is an entry whose path has a versions folder, a folder in it that gives the name,
// and a .json file in that folder, in upper or lower case. The file may be called otherwise than
// its folder, as fabric/f.json shows. Loader and version are then looked for in the folder names,
// without regard to case or surrounding blanks.
TEST(VersionMetadataUrl, PrefersTheLoaderAndVersionElseTheFirstCandidate) {
  // Rows differ in whether a bad entry is passed over or ends the whole search. A blank url is
  // passed over, and a file that is no candidate may lack a url. An entry that is no object or has
  // no path, or a candidate without a url, ends the search with nothing, even when a good
  // candidate stands before or after it.
  const struct {
    const char* name;
    std::optional<std::string> loader;
    std::optional<std::string> mc;
    // The order in the manifest does not decide between names: 1.20.1-forge-47.2.0 comes second in
    // its row but sorts before 1.20.1-neoforge-20.1.1, so u2 is taken. Only the folder below
    // versions counts as a name. If the forge in /forge/versions/1.20.1 counted, both entries of
    // that row would match and the shorter name, first in byte order, would give u1.
    const char* entries;
    // Blanks around the url are removed, so " u1 " is expected as u1.
    std::optional<std::string> url;
  } cases[] = {
      {"loader and version", "fabric", "1.20.1",
       R"([{"path":"/versions/1.20.1/1.20.1.json","url":"u1"},{"path":"/versions/fabric-loader-0.15-1.20.1/fabric-loader-0.15-1.20.1.json","url":"u2"}])",
       "u2"},
      {"forge matches neoforge", " Forge ", std::nullopt,
       R"([{"path":"/versions/x/x.json","url":"u1"},{"path":"/versions/neoforge-1/neoforge-1.json","url":"u2"}])",
       "u2"},
      {"fallback", "quilt", "1.20.1",
       R"([{"path":"/versions/a/a.json","url":" u1 "},{"path":"/versions/b/b.json","url":"u2"}])", "u1"},
      {"no loader: the version's own", std::nullopt, "1.20.1",
       R"([{"path":"/versions/a/a.json","url":"u1"},{"path":"/versions/1.20.1/1.20.1.json","url":"u2"}])", "u2"},
      {"no loader: first in byte order", std::nullopt, std::nullopt,
       R"([{"path":"/versions/b/b.json","url":"u1"},{"path":"/versions/a/a.json","url":"u2"}])", "u2"},
      {"no slash before versions", std::nullopt, std::nullopt, R"([{"path":"versions/1.20.1/1.20.1.json","url":"u1"}])",
       "u1"},
      {"an installer id without the version", "neoforge", "1.21.1",
       R"([{"path":"/versions/1.21.1/1.21.1.json","url":"u1"},{"path":"/versions/neoforge-21.1.77/neoforge-21.1.77.json","url":"u2"}])",
       "u2"},
      {"names in byte order, as the launch takes the folders", "forge", "1.20.1",
       R"([{"path":"/versions/1.20.1-neoforge-20.1.1/1.20.1-neoforge-20.1.1.json","url":"u1"},{"path":"/versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json","url":"u2"}])",
       "u2"},
      {"the loader in the build path is no name", "forge", "1.20.1",
       R"([{"path":"/forge/versions/1.20.1/1.20.1.json","url":"u1"},{"path":"/forge/versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json","url":"u2"}])",
       "u2"},
      {"upper case", std::nullopt, std::nullopt, R"([{"path":"/VERSIONS/X/X.JSON","url":"u1"}])", "u1"},
      {"blank url passed over", "fabric", std::nullopt,
       R"([{"path":"/versions/fabric/f.json","url":"  "},{"path":"/versions/fabric/g.json","url":"u2"}])", "u2"},
      {"entry without path ends the search", "fabric", std::nullopt,
       R"([{"path":"/versions/a/a.json","url":"u1"},{"url":"x"},{"path":"/versions/fabric/f.json","url":"u2"}])",
       std::nullopt},
      {"no object ends the search", std::nullopt, std::nullopt, R"([5,{"path":"/versions/a/a.json","url":"u1"}])",
       std::nullopt},
      {"candidate without url ends the search", std::nullopt, std::nullopt,
       R"([{"path":"/versions/a/a.json"},{"path":"/versions/b/b.json","url":"u2"}])", std::nullopt},
      {"other files need no url", std::nullopt, std::nullopt,
       R"([{"path":"mods/a.jar"},{"path":"/versions/b/b.json","url":"u2"}])", "u2"},
      {"none", "fabric", std::nullopt, R"([{"path":"mods/a.jar","url":"x"}])", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_version_metadata_url(json_array_items(c.entries), profile_with(c.loader, c.mc)), c.url) << c.name;
  }
}

// The natives of the system built for, of the two that the description lists.
#ifdef _WIN32
const std::string kNativesOfThisSystem =
    R"({"path":"libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar","url":"https://maven/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar"})";
#else
// Which entry is expected depends on the build, because AddsClientLoggingAndLibraries calls
// parse_version_metadata without a target and so gets the answer for the running system.
const std::string kNativesOfThisSystem =
    R"({"path":"libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar","url":"https://maven/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar"})";
#endif

// Covers one description on its own. Its id and the client's fields are trimmed, and checksums are
// put in lower case: " ABCDEF " becomes abcdef. Fields without a usable value are left out of the
// entry, which is why the sizes 0, -1 and 2.5 and the empty sha256 do not appear in the expected
// list.
TEST(VersionMetadataExpansion, AddsClientLoggingAndLibraries) {
  auto entries = json_array_items(R"([{"path":"mods/a.jar","url":"m"}])");
  // A library's artifact, when present, decides alone: the empty one of org.b adds nothing,
  // although its name and url would do. Without an artifact the path is built from the name and
  // joined to the url with one slash, whether or not the url ends in one, as org.c and org.d show.
  // org.f has no url and two:pieces gives no path, so neither adds anything. The last library
  // repeats the path of the first, and the first url stays.
  const json::Value description = parsed_json(R"({
    "id": " 1.20.1 ",
    "downloads": {"client": {"url": " https://x/client.jar ", "sha256": " ABCDEF ", "size": 12, "sha1": "s1"}},
    "logging": {"client": {"file": {"id": "client-1.12.xml", "url": "https://x/log.xml", "size": 0}}},
    "libraries": [
      {"downloads": {"artifact": {"path": "org/a/a/1/a-1.jar", "url": "https://x/a.jar", "sha256": "", "size": -1}}},
      {"downloads": {"artifact": {}}, "name": "org.b:b:1", "url": "https://x/"},
      {"downloads": {}, "name": "org.c:c:2", "url": "https://maven/", "sha256": "C0", "size": 2.5},
      {"name": "org.d:d:3", "url": "https://maven"},
      {"name": "org.e:e:4", "url": ""},
      {"name": "org.f:f:5"},
      {"name": "org.lwjgl:lwjgl:3.3.3:natives-windows", "url": "https://maven/"},
      {"name": "org.lwjgl:lwjgl:3.3.3:natives-linux", "url": "https://maven/"},
      {"downloads": {"artifact": {"path": "org/g/g/1/g-1-natives-macos.jar", "url": "https://x/g.jar"}}},
      {"downloads": {"artifact": {"path": "  ", "url": "https://x/h.jar"}}},
      {"name": "two:pieces", "url": "https://maven/"},
      7,
      {"downloads": {"artifact": {"path": "org/a/a/1/a-1.jar", "url": "https://x/again.jar"}}}
    ]})");
  // The entries are extended in place; the result tells only whether that worked.
  ASSERT_TRUE(parse_version_metadata(entries, description).has_value());
  // The manifest's entry stays in front, followed by the client jar, the logging file and the
  // libraries in the order of the description.
  EXPECT_EQ(
      compact(entries),
      std::string("[") +
          R"({"path":"mods/a.jar","url":"m"},)"
          R"({"path":"versions/1.20.1/client.jar","sha1":"s1","sha256":"abcdef","size":12,"url":"https://x/client.jar"},)"
          R"({"path":"assets/log_configs/client-1.12.xml","url":"https://x/log.xml"},)"
          R"({"path":"libraries/org/a/a/1/a-1.jar","url":"https://x/a.jar"},)"
          R"({"path":"libraries/org/c/c/2/c-2.jar","sha256":"c0","url":"https://maven/org/c/c/2/c-2.jar"},)"
          R"({"path":"libraries/org/d/d/3/d-3.jar","url":"https://maven/org/d/d/3/d-3.jar"},)"
          R"({"path":"libraries/org/e/e/4/e-4.jar","url":"/org/e/e/4/e-4.jar"},)"
          + kNativesOfThisSystem + "]");
}

// An entry the manifest already has takes precedence over the one the description would add for
// the same file.
TEST(VersionMetadataExpansion, KeepsListedPathsAndNeedsAnObject) {
  auto entries =
      json_array_items(R"([{"path":" versions/9/client.jar ","url":"m"},{"path":"/versions/9/x.json","url":"v"}])");
  ASSERT_TRUE(
      parse_version_metadata(entries, parsed_json(R"({"id":"9","downloads":{"client":{"url":"c"}}})")).has_value());
  // Still two: the client jar was recognized despite the blanks around its path. Had it been
  // added, there would be three.
  EXPECT_EQ(entries.size(), 2u);

  // The same file written with a leading "/" is the manifest's own entry.
  auto leading_slash = json_array_items(R"([{"path":"/versions/9/client.jar","url":"m"}])");
  ASSERT_TRUE(parse_version_metadata(leading_slash, parsed_json(R"({"id":"9","downloads":{"client":{"url":"c"}}})")));
  // The manifest's spelling and its url m both stay; the description's url c is not taken over.
  EXPECT_EQ(compact(leading_slash), R"([{"path":"/versions/9/client.jar","url":"m"}])");

  // Without an id there is no folder under versions for the client jar, so it is left out. The
  // libraries do not depend on the id and are still added.
  auto no_id = json_array_items("[]");
  ASSERT_TRUE(parse_version_metadata(
      no_id, parsed_json(R"({"downloads":{"client":{"url":"c"}},"libraries":[{"name":"a:b:1","url":"u"}]})")));
  EXPECT_EQ(compact(no_id), R"([{"path":"libraries/a/b/1/b-1.jar","url":"u/a/b/1/b-1.jar"}])");

  for (const char* not_object : {"[]", "null", "\"x\"", "3"}) {
    // A fresh list for each round, so that the size check below speaks for this input alone.
    auto unchanged = json_array_items(R"([{"path":"a","url":"b"}])");
    auto st = parse_version_metadata(unchanged, parsed_json(not_object));
    ASSERT_FALSE(st.has_value()) << not_object;
    EXPECT_EQ(st.error().message(), "version metadata is not an object");
    // A refused description leaves the list as it was.
    EXPECT_EQ(unchanged.size(), 1u);
  }
}

// What a description's libraries put into the tree on each system: natives
// by classifier (with ${arch}), rules that refuse a system, natives named by
// coordinate, and the path words for a library without rules.
TEST(VersionMetadataExpansion, NativesAndRulesOfEachSystem) {
  // The lwjgl-platform library has classifiers but no artifact, so it gives only its natives,
  // while jinput, with a plain url, gives its own jar and the natives jar. For twitch the
  // placeholder becomes 64 on x64 Windows, and the second rule takes Linux out again. The objc
  // bridge is allowed on osx alone, so both systems go without it. The glfw coordinate has no
  // rules and is judged by its words: a foreign system on Linux, a foreign architecture on
  // Windows.
  const json::Value description = parsed_json(R"({
    "id": "1.8.9",
    "libraries": [
      {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.4",
       "downloads": {"classifiers": {
         "natives-linux": {"path": "org/lwjgl/lwjgl-platform-2.9.4-natives-linux.jar", "url": "https://l/nl", "sha1": "AB"},
         "natives-osx": {"path": "org/lwjgl/lwjgl-platform-2.9.4-natives-osx.jar", "url": "https://l/no"},
         "natives-windows": {"path": "org/lwjgl/lwjgl-platform-2.9.4-natives-windows.jar", "url": "https://l/nw"}}},
       "natives": {"linux": "natives-linux", "osx": "natives-osx", "windows": "natives-windows"},
       "extract": {"exclude": ["META-INF/"]}},
      {"name": "tv.twitch:twitch-platform:6.5",
       "downloads": {"classifiers": {
         "natives-windows-32": {"path": "tv/twitch-platform-6.5-natives-windows-32.jar", "url": "https://l/t32"},
         "natives-windows-64": {"path": "tv/twitch-platform-6.5-natives-windows-64.jar", "url": "https://l/t64"}}},
       "natives": {"osx": "natives-osx", "windows": "natives-windows-${arch}"},
       "rules": [{"action": "allow"}, {"action": "disallow", "os": {"name": "linux"}}]},
      {"name": "ca.weblite:java-objc-bridge:1.0.0",
       "downloads": {"artifact": {"path": "ca/objc-bridge-1.0.0.jar", "url": "https://l/objc"}},
       "rules": [{"action": "allow", "os": {"name": "osx"}}]},
      {"name": "org.lwjgl:lwjgl:3.2.2",
       "downloads": {"artifact": {"path": "org/lwjgl/lwjgl-3.2.2.jar", "url": "https://l/lwjgl"}}},
      {"name": "net.java.jinput:jinput-platform:2.0.5", "url": "https://maven/",
       "natives": {"linux": "natives-linux", "windows": "natives-windows"}},
      {"name": "org.lwjgl:lwjgl-glfw:3.3.1:natives-windows-arm64", "url": "https://maven/"}
    ]})");
  const struct {
    const char* system;
    // Serves the rules and the choice of natives, while paths serves the words in file names; a
    // row must give the same system in both, or the two filters would contradict each other.
    const LaunchPlatform& platform;
    const TargetPlatform& paths;
    const char* expected;
  } cases[] = {
      {"linux", kLinuxX64, kLinux,
       R"([{"path":"libraries/org/lwjgl/lwjgl-platform-2.9.4-natives-linux.jar","sha1":"ab","url":"https://l/nl"},)"
       R"({"path":"libraries/org/lwjgl/lwjgl-3.2.2.jar","url":"https://l/lwjgl"},)"
       R"({"path":"libraries/net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5.jar","url":"https://maven/net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5.jar"},)"
       R"({"path":"libraries/net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-linux.jar","url":"https://maven/net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-linux.jar"}])"},
      {"windows", kWindowsX64, kWindows,
       R"([{"path":"libraries/org/lwjgl/lwjgl-platform-2.9.4-natives-windows.jar","url":"https://l/nw"},)"
       R"({"path":"libraries/tv/twitch-platform-6.5-natives-windows-64.jar","url":"https://l/t64"},)"
       R"({"path":"libraries/org/lwjgl/lwjgl-3.2.2.jar","url":"https://l/lwjgl"},)"
       R"({"path":"libraries/net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5.jar","url":"https://maven/net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5.jar"},)"
       R"({"path":"libraries/net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-windows.jar","url":"https://maven/net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-windows.jar"}])"},
  };
  for (const auto& c : cases) {
    // Starts empty for each system, since a path already in the list would not be added again. The
    // description has no client download, so the list begins with a library.
    std::vector<json::Value> entries;
    ASSERT_TRUE(expand_version_descriptions(entries, {description}, std::nullopt, c.platform, c.paths)) << c.system;
    EXPECT_EQ(compact(entries), c.expected) << c.system;
  }
}

// A loader's description over its vanilla parent: the parent's libraries
// after the child's own would be merged (the parent's first), the client jar
// inherited where the child's arguments name it, and the manifest's own
// entries kept when the chain names the same file.
TEST(VersionMetadataExpansion, TheWholeChainOfDescriptions) {
  // The parent supplies the client download and the logging file, neither of which the child has.
  const json::Value parent = parsed_json(R"({
    "id": "1.20.1",
    "downloads": {"client": {"url": "https://v/client.jar", "sha1": "c1", "size": 9}},
    "logging": {"client": {"file": {"id": "client-1.12.xml", "url": "https://v/log.xml"}}},
    "libraries": [
      {"name": "com.mojang:brigadier:1.1.8",
       "downloads": {"artifact": {"path": "com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar", "url": "https://v/b.jar"}}},
      {"name": "org.ow2.asm:asm:9.3",
       "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.3/asm-9.3.jar", "url": "https://v/asm.jar"}}}
    ]})");
  // The child repeats asm 9.3 at the parent's path but with another url, which shows whose entry
  // is kept.
  const json::Value child = parsed_json(R"({
    "id": "1.20.1-forge-47.2.0", "inheritsFrom": "1.20.1",
    "libraries": [
      {"name": "cpw.mods:bootstraplauncher:1.1.2",
       "downloads": {"artifact": {"path": "cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar", "url": "https://f/bl.jar"}}},
      {"name": "org.ow2.asm:asm:9.3",
       "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.3/asm-9.3.jar", "url": "https://f/asm.jar"}}}
    ]})");
  // The path carries the folder of the build, builds/main, which is given to the call below.
  // Without it the rest is libraries/com/mojang/brigadier, the same file as in the parent, so
  // brigadier is not added a second time.
  auto entries = json_array_items(
      R"([{"path":"/builds/main/libraries/com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar","url":"m"}])");
  // Descriptions go from the child up to its parent. No platform is passed, so the running one is
  // used; no library here has rules or names a system, so the result does not depend on it.
  ASSERT_TRUE(expand_version_descriptions(entries, {child, parent}, std::string("builds/main")));
  EXPECT_EQ(
      compact(entries),
      R"([{"path":"/builds/main/libraries/com/mojang/brigadier/1.1.8/brigadier-1.1.8.jar","url":"m"},)"
      R"({"path":"versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.jar","sha1":"c1","size":9,"url":"https://v/client.jar"},)"
      R"({"path":"assets/log_configs/client-1.12.xml","url":"https://v/log.xml"},)"
      R"({"path":"libraries/org/ow2/asm/asm/9.3/asm-9.3.jar","url":"https://v/asm.jar"},)"
      R"({"path":"libraries/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar","url":"https://f/bl.jar"}])");

  // A child that names the jar it plays takes the inherited client jar there;
  // one with a client jar of its own keeps it beside its description.
  json::Value named = child;
  // The folder and the file name both follow this value, giving versions/1.20.1/1.20.1.jar instead
  // of a path made from the child's id.
  named.object_if()->insert_or_assign("jar", "1.20.1");
  std::vector<json::Value> by_jar;
  ASSERT_TRUE(expand_version_descriptions(by_jar, {named, parent}, std::nullopt));
  // Checking the first entry is enough: with an empty list to begin with, the client jar is what
  // is added first.
  EXPECT_EQ(json::to_compact(by_jar[0]), R"({"path":"versions/1.20.1/1.20.1.jar","sha1":"c1","size":9,"url":"https://v/client.jar"})");
  json::Value own = child;
  // The child's download replaces the parent's as a whole. The expected entry has no sha1 and no
  // size, because the parent's c1 and 9 describe another file.
  own.object_if()->insert_or_assign("downloads", parsed_json(R"({"client":{"url":"https://f/own.jar"}})"));
  std::vector<json::Value> by_own;
  ASSERT_TRUE(expand_version_descriptions(by_own, {own, parent}, std::nullopt));
  EXPECT_EQ(json::to_compact(by_own[0]), R"({"path":"versions/1.20.1-forge-47.2.0/client.jar","url":"https://f/own.jar"})");

  std::vector<json::Value> unchanged;
  // The child is valid and comes first, yet nothing of it is added when a later description is no
  // object: the chain is taken whole or not at all.
  EXPECT_FALSE(expand_version_descriptions(unchanged, {child, parsed_json("[]")}, std::nullopt));
  EXPECT_TRUE(unchanged.empty());
}

// A value that could not be the name of a single folder counts as no parent, just like a missing,
// blank or non-string one; there is no separate error for it.
TEST(VersionMetadataParent, IsOnePlainPathComponent) {
  // In the raw literal a\\b is JSON for a\b, so a backslash is refused on Linux as well as on
  // Windows.
  for (const auto& [text, parent] : std::vector<std::pair<const char*, std::optional<std::string>>>{
           {R"({"inheritsFrom":" 1.20.1 "})", "1.20.1"},
           {R"({"inheritsFrom":"  "})", std::nullopt},
           {R"({"inheritsFrom":"../x"})", std::nullopt},
           {R"({"inheritsFrom":".."})", std::nullopt},
           {R"({"inheritsFrom":"a\\b"})", std::nullopt},
           {R"({"inheritsFrom":7})", std::nullopt},
           {R"({})", std::nullopt},
       }) {
    EXPECT_EQ(version_parent(parsed_json(text)), parent) << text;
  }
}

// The pieces are group, artifact, version, classifier and extension, with jar as the default
// extension. Dots become folders in the group only, so the version 3.3.3 stays one folder.
TEST(MavenPath, Coordinates) {
  // At least three pieces are needed, but they may be empty: "::" has three empty ones and gives
  // "///-.jar", while "a:b" gives nothing. An empty classifier adds no dash, pieces after the
  // fifth are ignored, and blanks are not trimmed.
  const struct {
    const char* coordinate;
    std::optional<std::string> path;
  } cases[] = {
      {"org.lwjgl:lwjgl:3.3.3:natives-windows", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar"},
      {"net.minecraft:launchwrapper:1.12", "net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar"},
      {"com.example:lib:1.0::zip", "com/example/lib/1.0/lib-1.0.zip"},
      {"com.example:lib:1.0:cls:zip:extra", "com/example/lib/1.0/lib-1.0-cls.zip"},
      {"a:b", std::nullopt},
      {"", std::nullopt},
      {"::", "///-.jar"},
      {" g : a : v ", " g / a / v / a - v .jar"},
  };
  for (const auto& c : cases) EXPECT_EQ(maven_path(c.coordinate), c.path) << c.coordinate;
  // Empty pieces are kept, even after the last colon. Position gives a piece its meaning: in
  // com.example:lib:1.0::zip the empty fourth piece keeps zip in the place of the extension.
  EXPECT_EQ(split_maven_coordinate("a::b:"), (std::vector<std::string_view>{"a", "", "b", ""}));
}

// Turns a manifest path into one relative to the game folder: surrounding blanks and leading
// slashes go first, then the path of the build url if it is a prefix.
TEST(StripLeadingSlashes, RemovesTheBuildUrlsPath) {
  // The prefix must end at a whole folder and match in case, so builds/mainx/a and Builds/main/a
  // stay as they are. It is compared in the url's normalized form: x/../builds counts as builds,
  // and a blank in the url counts as %20, so a path written with a plain blank does not match.
  // Without a build url, or with text that is no absolute url, such as cdn.example/builds, only
  // slashes and blanks are removed.
  const struct {
    std::optional<std::string> build_url;
    const char* path;
    const char* rel;
  } cases[] = {
      {"https://cdn.example/builds/main/", "/builds/main/mods/a.jar", "mods/a.jar"},
      {"https://cdn.example/builds/main/", "/config/b.txt", "config/b.txt"},
      {" \thttps://cdn.example/builds/main/\n ", "/builds/main/mods/a.jar", "mods/a.jar"},
      {"https://cdn.example/builds/main", "builds/main/", ""},
      {"https://cdn.example/builds/main", "builds/mainx/a", "builds/mainx/a"},
      {"https://cdn.example/builds/main", "Builds/main/a", "Builds/main/a"},
      {"https://cdn.example/builds/a%20b/", "/builds/a%20b/x", "x"},
      {"https://cdn.example/builds/a b/", "/builds/a b/x", "builds/a b/x"},
      {"https://cdn.example/x/../builds/", "builds/y", "y"},
      {"https://cdn.example", "/a", "a"},
      {std::nullopt, "///a/b", "a/b"},
      {"not a url", " /a/b ", "a/b"},
      {"cdn.example/builds", "builds/a", "builds/a"},
  };
  for (const auto& c : cases) {
    model::ServerProfile profile;
    profile.build_url = c.build_url;
    EXPECT_EQ(strip_leading_slashes(c.path, profile), c.rel) << c.build_url.value_or("<none>") << " " << c.path;
  }
}
