// The whole command line of a game after the program, built from version
// descriptions written in the standard format (vanilla, legacy, loader
// children that inherit a vanilla parent, module-path loaders) and from the
// files an install leaves in the data folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/target_platform.hpp"
#include "launch/game_start.hpp"
#include "launch/java_runtime.hpp"
#include "launch/launch_arguments.hpp"
#include "launch/path_names.hpp"
#include "launch/version_json.hpp"
#include "support/case_name.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

namespace {

// --- the descriptions (only the members and libraries that show a rule)

constexpr const char* kVanilla1710 = R"({
  "id": "1.7.10", "type": "release", "mainClass": "net.minecraft.client.main.Main",
  "assets": "1.7.10", "assetIndex": {"id": "1.7.10"},
  "minecraftArguments": "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userProperties ${user_properties} --userType ${user_type}",
  "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "type": "log4j2-xml",
                         "file": {"id": "client-1.7.xml", "url": "https://example.test/client-1.7.xml"}}},
  "libraries": [
    {"name": "org.lwjgl.lwjgl:lwjgl:2.9.1",
     "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/lwjgl/2.9.1/lwjgl-2.9.1.jar"}}},
    {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.1",
     "natives": {"linux": "natives-linux", "windows": "natives-windows"},
     "extract": {"exclude": ["META-INF/"]},
     "downloads": {"classifiers": {
       "natives-linux": {"path": "org/lwjgl/lwjgl/lwjgl-platform/2.9.1/lwjgl-platform-2.9.1-natives-linux.jar"}}}}
  ]
})";

// Legacy form: the game arguments are one string and there is no list for the JVM, so -cp and the
// natives folder have to come from the launch itself. No javaVersion is given either, which leaves
// the id 1.12.2 to choose Java 8. The lwjgl-platform entry has classifiers but no artifact, and
// adds nothing to the expected classpath.
constexpr const char* kVanilla1122 = R"({
  "id": "1.12.2", "type": "release", "mainClass": "net.minecraft.client.main.Main",
  "assetIndex": {"id": "1.12"},
  "minecraftArguments": "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type} --versionType ${version_type}",
  "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}",
                         "file": {"id": "client-1.12.xml"}}},
  "libraries": [
    {"name": "com.mojang:patchy:1.1", "downloads": {"artifact": {"path": "com/mojang/patchy/1.1/patchy-1.1.jar"}}},
    {"name": "net.sf.jopt-simple:jopt-simple:5.0.3",
     "downloads": {"artifact": {"path": "net/sf/jopt-simple/jopt-simple/5.0.3/jopt-simple-5.0.3.jar"}}},
    {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209",
     "natives": {"linux": "natives-linux"},
     "downloads": {"classifiers": {"natives-linux": {"path": "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar"}}}}
  ]
})";

// Newer form: game and JVM arguments are lists, whose items are plain strings or objects with
// rules and a value. A value may be one string, as for --demo, or a list, as for
// -XstartOnFirstThread. This description brings its own -cp, so the launch must not add a second
// one. The library limited to osx is not expected on the classpath.
constexpr const char* kVanilla1165 = R"({
  "id": "1.16.5", "type": "release", "mainClass": "net.minecraft.client.main.Main",
  "assetIndex": {"id": "1.16"}, "javaVersion": {"component": "jre-legacy", "majorVersion": 8},
  "arguments": {
    "game": ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
             "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
             "--accessToken", "${auth_access_token}", "--userType", "${user_type}", "--versionType", "${version_type}",
             {"rules": [{"action": "allow", "features": {"is_demo_user": true}}], "value": "--demo"}],
    "jvm": [{"rules": [{"action": "allow", "os": {"name": "osx"}}], "value": ["-XstartOnFirstThread"]},
            "-Djava.library.path=${natives_directory}", "-Dminecraft.launcher.brand=${launcher_name}",
            "-Dminecraft.launcher.version=${launcher_version}", "-cp", "${classpath}"]
  },
  "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "file": {"id": "client-1.12.xml"}}},
  "libraries": [
    {"name": "com.mojang:authlib:2.1.28", "downloads": {"artifact": {"path": "com/mojang/authlib/2.1.28/authlib-2.1.28.jar"}}},
    {"name": "ca.weblite:java-objc-bridge:1.0.0", "rules": [{"action": "allow", "os": {"name": "osx"}}],
     "downloads": {"artifact": {"path": "ca/weblite/java-objc-bridge/1.0.0/java-objc-bridge-1.0.0.jar"}}}
  ]
})";

// Here the natives are libraries of their own with an artifact path, so the jar for the running
// system belongs on the classpath, unlike the older classifiers. On a Windows build
// for_this_system makes the Linux entry equal to the Windows one, and the jar is still expected
// once. Two loader descriptions inherit from this text and replace its asm 9.3.
constexpr const char* kVanilla1201 = R"({
  "id": "1.20.1", "type": "release", "mainClass": "net.minecraft.client.main.Main",
  "assetIndex": {"id": "5"}, "javaVersion": {"component": "java-runtime-gamma", "majorVersion": 17},
  "arguments": {
    "game": ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
             "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
             "--accessToken", "${auth_access_token}", "--clientId", "${clientid}", "--xuid", "${auth_xuid}",
             "--userType", "${user_type}", "--versionType", "${version_type}"],
    "jvm": ["-Djava.library.path=${natives_directory}", "-Djna.tmpdir=${natives_directory}", "-cp", "${classpath}"]
  },
  "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "file": {"id": "client-1.12.xml"}}},
  "libraries": [
    {"name": "org.ow2.asm:asm:9.3", "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.3/asm-9.3.jar"}}},
    {"name": "org.lwjgl:lwjgl:3.3.1", "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar"}}},
    {"name": "org.lwjgl:lwjgl:3.3.1:natives-linux", "rules": [{"action": "allow", "os": {"name": "linux"}}],
     "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"}}},
    {"name": "org.lwjgl:lwjgl:3.3.1:natives-windows", "rules": [{"action": "allow", "os": {"name": "windows"}}],
     "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-windows.jar"}}}
  ]
})";

// The quick play item hangs on a feature, and its value is a list of two arguments. Three JVM
// options use the natives folder, so the placeholder has to be filled in each of them. NeoForge
// inherits this text and replaces asm 9.6.
constexpr const char* kVanilla121 = R"({
  "id": "1.21", "type": "release", "mainClass": "net.minecraft.client.main.Main",
  "assetIndex": {"id": "17"}, "javaVersion": {"component": "java-runtime-delta", "majorVersion": 21},
  "arguments": {
    "game": ["--username", "${auth_player_name}", "--version", "${version_name}", "--gameDir", "${game_directory}",
             "--assetsDir", "${assets_root}", "--assetIndex", "${assets_index_name}", "--uuid", "${auth_uuid}",
             "--accessToken", "${auth_access_token}", "--clientId", "${clientid}", "--xuid", "${auth_xuid}",
             "--userType", "${user_type}", "--versionType", "${version_type}",
             {"rules": [{"action": "allow", "features": {"has_quick_plays_support": true}}],
              "value": ["--quickPlayPath", "${quickPlayPath}"]}],
    "jvm": ["-Djava.library.path=${natives_directory}", "-Djna.tmpdir=${natives_directory}",
            "-Dorg.lwjgl.system.SharedLibraryExtractPath=${natives_directory}", "-cp", "${classpath}"]
  },
  "logging": {"client": {"argument": "-Dlog4j.configurationFile=${path}", "file": {"id": "client-1.21.2.xml"}}},
  "libraries": [
    {"name": "org.ow2.asm:asm:9.6", "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.6/asm-9.6.jar"}}},
    {"name": "org.lwjgl:lwjgl:3.3.3", "downloads": {"artifact": {"path": "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar"}}}
  ]
})";

// The libraries have a name and a url but no path, so the file's place has to be worked out from
// the name: org.ow2.asm:asm:9.6 becomes org/ow2/asm/asm/9.6/asm-9.6.jar. The spaces inside the JVM
// argument are part of it; trimming or splitting it would fail the row. The game list is empty, so
// the player's arguments come from the parent.
constexpr const char* kFabric1201 = R"({
  "id": "fabric-loader-0.15.11-1.20.1", "inheritsFrom": "1.20.1", "type": "release",
  "mainClass": "net.fabricmc.loader.impl.launch.knot.KnotClient",
  "arguments": {"game": [], "jvm": ["-DFabricMcEmu= net.minecraft.client.main.Main "]},
  "libraries": [
    {"name": "org.ow2.asm:asm:9.6", "url": "https://maven.fabricmc.net/"},
    {"name": "net.fabricmc:fabric-loader:0.15.11", "url": "https://maven.fabricmc.net/"}
  ]
})";

// The string repeats the parent's arguments and adds the tweak class, so the identity must still
// come out once. Libraries come in both forms here, with a path and with a name alone. jopt-simple
// 5.0.4 takes the place of the parent's 5.0.3.
constexpr const char* kForge1122 = R"({
  "id": "forge-1.12.2-14.23.5.2860", "inheritsFrom": "1.12.2", "type": "release",
  "mainClass": "net.minecraft.launchwrapper.Launch",
  "minecraftArguments": "--username ${auth_player_name} --version ${version_name} --gameDir ${game_directory} --assetsDir ${assets_root} --assetIndex ${assets_index_name} --uuid ${auth_uuid} --accessToken ${auth_access_token} --userType ${user_type} --tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker --versionType Forge",
  "libraries": [
    {"name": "net.minecraftforge:forge:1.12.2-14.23.5.2860",
     "downloads": {"artifact": {"path": "net/minecraftforge/forge/1.12.2-14.23.5.2860/forge-1.12.2-14.23.5.2860.jar"}}},
    {"name": "net.minecraft:launchwrapper:1.12"},
    {"name": "net.sf.jopt-simple:jopt-simple:5.0.4"}
  ]
})";

// The module path after -p is a single argument that joins two jars with ${classpath_separator},
// so its expected text differs between systems. ${version_name} gives the child's id, while the
// client jar on the classpath is the parent's 1.20.1.jar; the expected ignoreList therefore ends
// with both names. The -cp comes from the parent's JVM list, as this one has none.
constexpr const char* kForge1201 = R"({
  "id": "1.20.1-forge-47.2.0", "inheritsFrom": "1.20.1", "type": "release",
  "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
  "arguments": {
    "game": ["--launchTarget", "forgeclient", "--fml.forgeVersion", "47.2.0", "--fml.mcVersion", "1.20.1",
             "--fml.forgeGroup", "net.minecraftforge", "--fml.mcpVersion", "20230612.114412"],
    "jvm": ["-Djava.net.preferIPv6Addresses=system",
            "-DignoreList=bootstraplauncher,securejarhandler,asm-commons,asm-util,asm-analysis,asm-tree,asm,JarJarFileSystems,client-extra,fmlcore,javafmllanguage,lowcodelanguage,mclanguage,forge-,${version_name}.jar",
            "-DlibraryDirectory=${library_directory}",
            "-p", "${library_directory}/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar${classpath_separator}${library_directory}/org/ow2/asm/asm/9.5/asm-9.5.jar",
            "--add-modules", "ALL-MODULE-PATH",
            "--add-opens", "java.base/java.util.jar=cpw.mods.securejarhandler"]
  },
  "libraries": [
    {"name": "cpw.mods:bootstraplauncher:1.1.2",
     "downloads": {"artifact": {"path": "cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar"}}},
    {"name": "org.ow2.asm:asm:9.5", "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.5/asm-9.5.jar"}}}
  ]
})";

// Same shape as the Forge description, but the ignoreList holds whole file names. It is expected
// to end in neoforge-21.0.167.jar,1.21.jar: the first comes from the placeholder, the second is
// the client jar inherited from the parent. asm 9.7 must replace 9.6 on the classpath, in line
// with the version on the module path.
constexpr const char* kNeoForge121 = R"({
  "id": "neoforge-21.0.167", "inheritsFrom": "1.21", "type": "release",
  "mainClass": "cpw.mods.bootstraplauncher.BootstrapLauncher",
  "arguments": {
    "game": ["--fml.neoForgeVersion", "21.0.167", "--fml.fmlVersion", "4.0.24", "--fml.mcVersion", "1.21",
             "--fml.neoFormVersion", "20240613.152323", "--launchTarget", "forgeclient"],
    "jvm": ["-Djava.net.preferIPv6Addresses=system",
            "-DignoreList=securejarhandler-3.0.8.jar,asm-9.7.jar,${version_name}.jar",
            "-DlibraryDirectory=${library_directory}",
            "-p", "${library_directory}/cpw/mods/securejarhandler/3.0.8/securejarhandler-3.0.8.jar${classpath_separator}${library_directory}/org/ow2/asm/asm/9.7/asm-9.7.jar",
            "--add-modules", "ALL-MODULE-PATH"]
  },
  "libraries": [
    {"name": "cpw.mods:securejarhandler:3.0.8",
     "downloads": {"artifact": {"path": "cpw/mods/securejarhandler/3.0.8/securejarhandler-3.0.8.jar"}}},
    {"name": "org.ow2.asm:asm:9.7", "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.7/asm-9.7.jar"}}}
  ]
})";

// --- the table

struct GameCase {
  std::string name;
  // The descriptions by folder name; the first is the one the launch finds.
  std::vector<std::pair<std::string, std::string>> versions;
  // The library jars on disk, below libraries/.
  Texts libraries;
  // The classpath that must come out, below the data folder.
  Texts classpath;
  // The log configuration below assets/log_configs/, present on disk.
  std::optional<std::string> log_config;
  // The kind of Java, not the exact major version: a description that asks for 17 is expected to
  // get Java21.
  launch::JavaKind java;
  // Arguments the line must hold as they stand ({data} is the data folder).
  Texts expected_args{};
  // Copied into the profile. Left empty, it gives no hint about the Java, which then has to follow
  // from the description or the root's id.
  std::optional<std::string> minecraft_version{};
};

class GameCommandLine : public ::testing::TestWithParam<GameCase> {};

// The table's descriptions and files name the natives of Linux; a Windows
// build takes those of Windows, which the same text names with "windows".
std::string for_this_system(std::string text) {
#ifdef _WIN32
  // The second pair matches the rule letter by letter, spaces included, so a description that
  // writes its os rule in another layout would keep the Linux name and lose the library on
  // Windows. The bare key "linux" in a natives object is left alone.
  for (const auto& [linux_word, windows_word] :
       {std::pair<std::string_view, std::string_view>{"natives-linux", "natives-windows"},
        {R"("os": {"name": "linux"})", R"("os": {"name": "windows"})"}}) {
    // Each search starts behind the text just put in, so a replacement is not looked at again.
    for (std::size_t at = text.find(linux_word); at != std::string::npos; at = text.find(linux_word, at)) {
      text.replace(at, linux_word.size(), windows_word);
      at += windows_word.size();
    }
  }
#endif
  // On other systems the text comes back as it was.
  return text;
}

// Turns an expected argument into the text for this machine. The longer patterns must go first: if
// {data} were replaced before {data}/natives, the slash in between would stay and not match on
// Windows. The colon of a path list is found together with .jar, so that the one after a drive
// letter is left alone.
std::string with_data(std::string text, const fs::path& data) {
  const auto replace_all = [&text](std::string_view from, const std::string& to) {
    // The search goes on behind the new text. On Linux .jar: is replaced by itself, and starting
    // again at the same place would never end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  };
  // The folders of the data folder, which the system's own separator joins to it.
  replace_all("{data}/natives", (data / "natives").string());
  // Just this one joint gets the system's separator. The rest of the path keeps the forward
  // slashes that the description wrote after ${library_directory}.
  replace_all("{data}/libraries", (data / "libraries").string());
  replace_all("{data}", data.string());
  // Entries of a path list, which the system's separator parts.
  replace_all(".jar:", std::string(".jar") + core::kThisPlatform.classpath_separator);
  return text;
}

// Lays out what an install leaves, loads the first description with its parents and builds the
// line, then checks the result from several sides: the Java, the classpath, leftover placeholders,
// the log option, the row's own arguments and the identity.
TEST_P(GameCommandLine, HoldsTheClasspathTheArgumentsAndTheRightJava) {
  const GameCase& c = GetParam();
  tessary::testing::TempDir data;
  const fs::path game = data.path() / "game";
  // The folder and the file share the id, which is how inheritsFrom: 1.20.1 leads to
  // versions/1.20.1/1.20.1.json.
  for (const auto& [id, text] : c.versions) {
    tessary::testing::write_file(data.path() / "versions" / id / (id + ".json"), for_this_system(text));
  }
  // The root's client jar, as the install leaves it.
  const std::string root = c.versions.back().first;
  // The root must be the last of the row's versions. Only its jar is written, so a loader row
  // passes only if the launch goes up the chain to find the client: for Fabric that is
  // versions/1.20.1/1.20.1.jar.
  tessary::testing::write_file(data.path() / "versions" / root / (root + ".jar"), "client");
  for (const std::string& jar : c.libraries) {
    tessary::testing::write_file(data.path() / "libraries" / for_this_system(jar), "jar");
  }
  // Without a name no file is written, though the description still has its logging member.
  if (c.log_config) tessary::testing::write_file(data.path() / "assets/log_configs" / *c.log_config, "<xml/>");

  const fs::path found = data.path() / "versions" / c.versions.front().first / (c.versions.front().first + ".json");
  // The data folder is passed along because the parents lie in other folders below it.
  const auto version = launch::load_version(found, data.path());
  ASSERT_TRUE(version);
  model::ServerProfile profile;
  profile.name = "Main";
  profile.minecraft_version = c.minecraft_version;
  const std::string version_id = launch::version_id_of(version->merged, profile);
  // Each row checks the choice on a loaded chain; the rules behind it are tried one by one in the
  // JavaKindFor table.
  EXPECT_EQ(launch::java_kind_of(*version, profile, version_id), c.java);

  // The fields are filled by position. The values differ from one another, so that a swapped pair
  // can show up in the line: the row for 1.20.1 looks for client-1.
  const launch::GmlUser user{"Steve", "uuid-1", "token-1", "client-1", "xuid-1", "Mojang", "release"};
  // A path only; nothing is written there, so building the line must not depend on the agent being
  // on disk.
  const fs::path agent = "/games/javaagent/agent.jar";
  // The result is dereferenced unchecked, so each row needs a mainClass somewhere in its chain.
  // For a loader it is the child's that counts.
  const auto main_class = *launch::trimmed_text_member(version->merged, "mainClass");
  const auto line = launch::game_command_line(launch::GameCommandInputs{
      *version, found, data.path(), game, user, version_id, launch::asset_index_name_of(version->merged, version_id),
      main_class, agent, "https://gml.example/authlib", launch::heap_sizes(2048)});
  ASSERT_TRUE(line) << line.error().chain();

  Texts classpath;
  for (const std::string& rel : c.classpath) {
    // The rows use forward slashes and Linux names; both are turned into this system's form before
    // the comparison.
    classpath.push_back((data.path() / tessary::testing::native_path(for_this_system(rel))).string());
  }
  // The order counts as well as the content: the libraries come first and the client jar last, and
  // a replaced library such as asm sits where the parent had it.
  EXPECT_EQ(line->classpath, classpath);

  const Texts& args = line->args;
  const auto cp = std::find(args.begin(), args.end(), "-cp");
  ASSERT_NE(cp, args.end());
  // A -cp at the very end would have no value, and reading cp + 1 below would go past the list.
  ASSERT_NE(cp + 1, args.end());
  std::string joined;
  for (const std::string& entry : classpath) {
    // The separator goes in front of each entry but the first, so a.jar and b.jar give a.jar:b.jar
    // on Linux and a.jar;b.jar on Windows.
    joined += (joined.empty() ? "" : std::string(1, core::kThisPlatform.classpath_separator)) + entry;
  }
  EXPECT_EQ(*(cp + 1), joined);
  // Descriptions with a JVM list bring their own -cp and legacy ones have none; both must end up
  // with one. Java uses the last one given, so a second could hide the right classpath.
  EXPECT_EQ(std::count(args.begin(), args.end(), "-cp"), 1);

  // No placeholder of the launch is left anywhere.
  const auto placeholders = launch::launch_placeholders(
      launch::PlaceholderInputs{user, version_id, game, data.path(), "x", line->classpath});
  // The map is built again for its keys, and the values are not looked at. A name that isn't in
  // the map is not searched for by this loop.
  ASSERT_TRUE(placeholders);
  for (const std::string& arg : args) {
    for (const auto& [key, value] : *placeholders) {
      EXPECT_EQ(arg.find("${" + key + "}"), std::string::npos) << arg;
    }
    // This placeholder belongs to the logging argument, so it gets a check of its own.
    EXPECT_EQ(arg.find("${path}"), std::string::npos) << arg;
  }

  // The logging option comes before the main class.
  const auto main_at = std::find(args.begin(), args.end(), main_class);
  // The main class parts the line: what stands before it is for Java, what follows is for the
  // game. The later checks rely on this position.
  ASSERT_NE(main_at, args.end());
  const auto log4j = std::find_if(args.begin(), args.end(),
                                  [](const std::string& a) { return a.starts_with("-Dlog4j.configurationFile="); });
  if (c.log_config) {
    // Asserted, because the next line reads the argument it points to.
    ASSERT_NE(log4j, args.end());
    EXPECT_EQ(*log4j, "-Dlog4j.configurationFile=" +
                          (data.path() / tessary::testing::native_path("assets/log_configs") / *c.log_config).string());
    // Java passes whatever follows the main class to the program, so behind it this option would
    // set no system property.
    EXPECT_LT(log4j, main_at);
  } else {
    // A path to a file that isn't there would be of no use to log4j, so the whole option must be
    // gone.
    EXPECT_EQ(log4j, args.end());
  }

  for (const std::string& expected : c.expected_args) {
    // Each expected argument is looked for by itself, as a whole argument. That --clientId stands
    // right before client-1 is not checked here.
    EXPECT_NE(std::find(args.begin(), args.end(), with_data(expected, data.path())), args.end()) << expected;
  }
  // The identity is forced once, after the main class.
  EXPECT_EQ(std::count(main_at, args.end(), "--accessToken"), 1);
  // The count starts at the main class, where the game's own arguments are. The descriptions
  // already ask for the name and the token, so adding them again would give two.
  EXPECT_EQ(std::count(main_at, args.end(), "--username"), 1);
}

// Vanilla rows name one description, loader rows the child first and then its parent. Jars of both
// versions of a replaced library are on disk, so the choice between them is made by the
// descriptions: Forge 1.20.1 has asm 9.3 and 9.5 and must take 9.5. A row can leave out the last
// two fields.
INSTANTIATE_TEST_SUITE_P(
    Table, GameCommandLine,
    ::testing::Values(
        GameCase{"Vanilla1_7_10",
                 {{"1.7.10", kVanilla1710}},
                 {"org/lwjgl/lwjgl/lwjgl/2.9.1/lwjgl-2.9.1.jar",
                  "org/lwjgl/lwjgl/lwjgl-platform/2.9.1/lwjgl-platform-2.9.1-natives-linux.jar"},
                 {"libraries/org/lwjgl/lwjgl/lwjgl/2.9.1/lwjgl-2.9.1.jar", "versions/1.7.10/1.7.10.jar"},
                 "client-1.7.xml",
                 launch::JavaKind::Java8,
                 {"-Djava.library.path={data}/natives", "--userProperties", "{}"}},
        GameCase{"Vanilla1_12_2",
                 {{"1.12.2", kVanilla1122}},
                 {"com/mojang/patchy/1.1/patchy-1.1.jar", "net/sf/jopt-simple/jopt-simple/5.0.3/jopt-simple-5.0.3.jar"},
                 {"libraries/com/mojang/patchy/1.1/patchy-1.1.jar",
                  "libraries/net/sf/jopt-simple/jopt-simple/5.0.3/jopt-simple-5.0.3.jar", "versions/1.12.2/1.12.2.jar"},
                 "client-1.12.xml",
                 launch::JavaKind::Java8,
                 {"-Djava.library.path={data}/natives", "--versionType", "release"}},
        GameCase{"Vanilla1_16_5",
                 {{"1.16.5", kVanilla1165}},
                 {"com/mojang/authlib/2.1.28/authlib-2.1.28.jar"},
                 {"libraries/com/mojang/authlib/2.1.28/authlib-2.1.28.jar", "versions/1.16.5/1.16.5.jar"},
                 "client-1.12.xml",
                 launch::JavaKind::Java8,
                 {"-Dminecraft.launcher.brand=Tessary Launcher"}},
        GameCase{"Vanilla1_20_1",
                 {{"1.20.1", kVanilla1201}},
                 {"org/ow2/asm/asm/9.3/asm-9.3.jar", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                  "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"},
                 {"libraries/org/ow2/asm/asm/9.3/asm-9.3.jar", "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                  "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar", "versions/1.20.1/1.20.1.jar"},
                 "client-1.12.xml",
                 launch::JavaKind::Java21,
                 {"--clientId", "client-1"}},
        GameCase{"Vanilla1_21",
                 {{"1.21", kVanilla121}},
                 {"org/ow2/asm/asm/9.6/asm-9.6.jar", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar"},
                 {"libraries/org/ow2/asm/asm/9.6/asm-9.6.jar", "libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar",
                  "versions/1.21/1.21.jar"},
                 "client-1.21.2.xml",
                 launch::JavaKind::Java21,
                 {"-Dorg.lwjgl.system.SharedLibraryExtractPath={data}/natives"}},
        // No "jar" of its own: the parent's client jar; its asm replaces the parent's.
        GameCase{"FabricChildOf1_20_1",
                 {{"fabric-loader-0.15.11-1.20.1", kFabric1201}, {"1.20.1", kVanilla1201}},
                 {"org/ow2/asm/asm/9.3/asm-9.3.jar", "org/ow2/asm/asm/9.6/asm-9.6.jar",
                  "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                  "net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar"},
                 {"libraries/org/ow2/asm/asm/9.6/asm-9.6.jar", "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                  "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                  "libraries/net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar",
                  "versions/1.20.1/1.20.1.jar"},
                 "client-1.12.xml",
                 launch::JavaKind::Java21,
                 {"-DFabricMcEmu= net.minecraft.client.main.Main ", "--version", "fabric-loader-0.15.11-1.20.1"}},
        // Legacy with a tweak class; an id that does not start with digits,
        // and no javaVersion anywhere: the root's id chooses Java 8.
        GameCase{"Forge1_12_2",
                 {{"forge-1.12.2-14.23.5.2860", kForge1122}, {"1.12.2", kVanilla1122}},
                 {"com/mojang/patchy/1.1/patchy-1.1.jar", "net/sf/jopt-simple/jopt-simple/5.0.3/jopt-simple-5.0.3.jar",
                  "net/sf/jopt-simple/jopt-simple/5.0.4/jopt-simple-5.0.4.jar",
                  "net/minecraftforge/forge/1.12.2-14.23.5.2860/forge-1.12.2-14.23.5.2860.jar",
                  "net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar"},
                 {"libraries/com/mojang/patchy/1.1/patchy-1.1.jar",
                  "libraries/net/sf/jopt-simple/jopt-simple/5.0.4/jopt-simple-5.0.4.jar",
                  "libraries/net/minecraftforge/forge/1.12.2-14.23.5.2860/forge-1.12.2-14.23.5.2860.jar",
                  "libraries/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar", "versions/1.12.2/1.12.2.jar"},
                 "client-1.12.xml",
                 launch::JavaKind::Java8,
                 {"--tweakClass", "net.minecraftforge.fml.common.launcher.FMLTweaker", "-Djava.library.path={data}/natives"}},
        GameCase{"Forge1_20_1",
                 {{"1.20.1-forge-47.2.0", kForge1201}, {"1.20.1", kVanilla1201}},
                 {"org/ow2/asm/asm/9.3/asm-9.3.jar", "org/ow2/asm/asm/9.5/asm-9.5.jar",
                  "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                  "cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar"},
                 {"libraries/org/ow2/asm/asm/9.5/asm-9.5.jar", "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                  "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar",
                  "libraries/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar", "versions/1.20.1/1.20.1.jar"},
                 "client-1.12.xml",
                 launch::JavaKind::Java21,
                 {"-DignoreList=bootstraplauncher,securejarhandler,asm-commons,asm-util,asm-analysis,asm-tree,asm,"
                  "JarJarFileSystems,client-extra,fmlcore,javafmllanguage,lowcodelanguage,mclanguage,forge-,"
                  "1.20.1-forge-47.2.0.jar,1.20.1.jar",
                  "-DlibraryDirectory={data}/libraries",
                  "{data}/libraries/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar:"
                  "{data}/libraries/org/ow2/asm/asm/9.5/asm-9.5.jar",
                  "-Djava.library.path={data}/natives", "forgeclient"}},
        GameCase{"NeoForge1_21",
                 {{"neoforge-21.0.167", kNeoForge121}, {"1.21", kVanilla121}},
                 {"org/ow2/asm/asm/9.6/asm-9.6.jar", "org/ow2/asm/asm/9.7/asm-9.7.jar",
                  "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", "cpw/mods/securejarhandler/3.0.8/securejarhandler-3.0.8.jar"},
                 {"libraries/org/ow2/asm/asm/9.7/asm-9.7.jar", "libraries/org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar",
                  "libraries/cpw/mods/securejarhandler/3.0.8/securejarhandler-3.0.8.jar", "versions/1.21/1.21.jar"},
                 "client-1.21.2.xml",
                 launch::JavaKind::Java21,
                 {"-DignoreList=securejarhandler-3.0.8.jar,asm-9.7.jar,neoforge-21.0.167.jar,1.21.jar",
                  "{data}/libraries/cpw/mods/securejarhandler/3.0.8/securejarhandler-3.0.8.jar:"
                  "{data}/libraries/org/ow2/asm/asm/9.7/asm-9.7.jar",
                  "--fml.neoForgeVersion"}},
        // The log configuration is passed only when the install put it there.
        GameCase{"Vanilla1_20_1WithoutItsLogConfiguration",
                 {{"1.20.1", kVanilla1201}},
                 {"org/ow2/asm/asm/9.3/asm-9.3.jar", "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                  "org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar"},
                 {"libraries/org/ow2/asm/asm/9.3/asm-9.3.jar", "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1.jar",
                  "libraries/org/lwjgl/lwjgl/3.3.1/lwjgl-3.3.1-natives-linux.jar", "versions/1.20.1/1.20.1.jar"},
                 std::nullopt,
                 launch::JavaKind::Java21}),
    tessary::testing::CaseName());

// --- the Java a game needs

struct JavaCase {
  std::string name;
  // Empty when the description names no Java version. When set, it decides alone, whatever the ids
  // say.
  std::optional<std::int64_t> major;
  // The id at the top of the inheritsFrom chain. It helps only if it is a plain game version;
  // forge-1.12.2-14.23.5.2860 is not read as one.
  std::optional<std::string> root_id;
  // Asked after the root's id, so a conflicting value here changes nothing when the root is clear.
  std::optional<std::string> minecraft_version;
  // The last resort, used when none of the others gives an answer.
  std::string version_id;
  launch::JavaKind expected;
};

class JavaKindFor : public ::testing::TestWithParam<JavaCase> {};

// Four sources are tried in turn, and the first that gives an answer wins. The rows set later
// sources against earlier ones, so that a changed order would fail.
TEST_P(JavaKindFor, ChoosesByTheDescriptionThenTheRootThenTheAssembly) {
  const JavaCase& c = GetParam();
  EXPECT_EQ(launch::java_kind_for(c.major, c.root_id, c.minecraft_version, c.version_id), c.expected);
}

// Major 8 beats a root of 1.21, and 17 beats a root of 1.12.2. Without a major, root 1.12.2 gives
// Java 8 although the profile says 1.20.1. A root named forge-1.12.2-14.23.5.2860 passes the
// question on to the profile's 1.12.2. With only forge-1.12.2 left the answer is Java21, since the
// digits inside the name are not searched for; 1.8.9 as an id gives Java 8.
INSTANTIATE_TEST_SUITE_P(
    Table, JavaKindFor,
    ::testing::Values(
        JavaCase{"MajorEightIsJava8", 8, "1.21", std::nullopt, "x", launch::JavaKind::Java8},
        JavaCase{"MajorSeventeenIsJava21", 17, "1.12.2", std::nullopt, "x", launch::JavaKind::Java21},
        JavaCase{"RootIdWithoutMajor", std::nullopt, "1.12.2", "1.20.1", "forge-1.12.2-14.23.5.2860",
                 launch::JavaKind::Java8},
        JavaCase{"ALoaderRootFallsToTheAssemblysVersion", std::nullopt, "forge-1.12.2-14.23.5.2860", "1.12.2",
                 "forge-1.12.2-14.23.5.2860", launch::JavaKind::Java8},
        JavaCase{"NothingButTheVersionIdKeepsTheOldRule", std::nullopt, "forge-1.12.2", std::nullopt,
                 "forge-1.12.2", launch::JavaKind::Java21},
        JavaCase{"AnOldVersionIdStillGetsJava8", std::nullopt, std::nullopt, std::nullopt, "1.8.9",
                 launch::JavaKind::Java8}),
    tessary::testing::CaseName());

// --- what the levels of a chain say on their own

TEST(VersionChain, ClientJarNamesGoFromTheChildToTheRoot) {
  // Three levels, child, mid and base, each in its own folder. Only mid has a "jar" and only base
  // a javaVersion, so the answers below show which level they came from.
  tessary::testing::TempDir data;
  tessary::testing::write_file(data.path() / "versions/child/child.json",
                               R"({"id":"child","inheritsFrom":"mid"})");
  tessary::testing::write_file(data.path() / "versions/mid/mid.json",
                               R"({"id":"mid","jar":"base","inheritsFrom":"base"})");
  tessary::testing::write_file(data.path() / "versions/base/base.json", R"({"id":"base","javaVersion":{"majorVersion":8}})");
  const auto version = launch::load_version(data.path() / "versions/child/child.json", data.path());
  ASSERT_TRUE(version);
  // The file that was loaded counts as a level too, not just its parents.
  EXPECT_EQ(version->levels.size(), 3u);
  // Child has no "jar", so its id is used. Mid gives its "jar" first, base, and then its id. The
  // base level would give base again, which is already listed and is not repeated.
  EXPECT_EQ(launch::client_jar_names(*version), (Texts{"child", "base", "mid"}));
  EXPECT_EQ(launch::root_version_id(*version), "base");
  // Neither child nor mid says anything about Java, so the 8 has to be found further up, at the
  // root.
  EXPECT_EQ(launch::java_major_version(*version), 8);
  // Both ways of loading must give the same merged description, so callers that need only the JSON
  // see what the launch sees.
  EXPECT_EQ(version->merged, launch::load_version_json(data.path() / "versions/child/child.json", data.path(), 0));
}

}  // namespace
