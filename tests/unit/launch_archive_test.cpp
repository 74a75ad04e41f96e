/*
 * Checks the unpacking of native-library jars and of Java runtime archives, both tar.gz and zip,
 * into a destination folder. The path helpers are tested by tables of names. The other tests
 * mostly build an archive in memory, write it beside a sandbox folder, unpack it, and compare the
 * resulting tree, contents, modes and error messages, often checking too that nothing landed
 * outside the destination. Native jars keep their inner folders, while runtime archives lose their
 * top folder; both have default ceilings on bytes and entries.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "launch/archive_paths.hpp"
#include "launch/libraries.hpp"
#include "launch/runtime_archive.hpp"
#include "model/json_text_reader.hpp"
#include "support/archive_builder.hpp"
#include "support/case_name.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
namespace fs = std::filesystem;
using tessary::testing::TarBuilder;
using tessary::testing::ZipBuilder;
using tessary::testing::ZipMethod;

namespace {

// Every entry below `root` (links not followed) as "path" (file), "path/"
// (folder) or "path -> target" (link), with the permission bits of files.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  // The iterator does not enter linked folders by default, so a link that points back to the top
  // cannot send the walk round in circles.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(root).string();
    // This describes the link itself. A plain status call would report the target, and links would
    // be listed as files or folders.
    const fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st)) {
      out[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (fs::is_directory(st)) {
      // Folder modes are not recorded, so a test that cares about them asks for the status of the
      // folder itself.
      out[rel + "/"] = "dir";
    } else {
      // The mask keeps the setuid, setgid and sticky bits too, so a file left at 4755 would show
      // as "4755" and fail against an expected "755".
      out[rel] = fmt::format("{:o}", static_cast<unsigned>(st.permissions()) & 07777);
    }
  }
  return out;
}

// A sandbox holding the archive and the destination; after unpacking, the
// sandbox must hold nothing else.
class Sandbox {
 public:
  // Creating the destination also creates the sandbox folder above it, which must exist before its
  // tree can be walked.
  Sandbox() { fs::create_directories(dest()); }
  fs::path dest() const { return dir_ / "sandbox" / "dest"; }
  // The archive is written next to the sandbox folder and not inside it, so outside() does not
  // report it.
  fs::path archive(std::string_view name, std::string_view bytes) const {
    const fs::path path = dir_ / name;
    tessary::testing::write_file(path, bytes);
    return path;
  }
  // The sandbox's entries outside the destination.
  std::vector<std::string> outside() const {
    std::vector<std::string> found;
    for (const auto& [rel, kind] : tree(dir_ / "sandbox")) {
      // The slash belongs to the test: a sibling named "dest2" does not start with "dest/" and is
      // reported as outside.
      if (!rel.starts_with("dest/") && rel != "dest/") found.push_back(rel);
    }
    return found;
  }
  // Files planted directly in this folder sit beside the destination, one step up from it, and are
  // listed by outside().
  fs::path root() const { return dir_ / "sandbox"; }

 private:
  tessary::testing::TempDir dir_;
};

// --- entry names

struct TopCase {
  std::string name;
  std::string entry;
  // No value means that nothing is left of the name once its first component is gone.
  std::optional<std::string> expected;
};

class StripTopComponent : public ::testing::TestWithParam<TopCase> {};

TEST_P(StripTopComponent, DropsTheFirstComponentAfterLeadingDots) {
  EXPECT_EQ(launch::strip_top_component(GetParam().entry), GetParam().expected);
}

// "." parts and doubled slashes do not count as components, and a backslash separates like a
// slash. A ".." after the top is kept, "jdk/../x" giving "../x", so this step alone does not hold
// a path inside a folder.
INSTANTIATE_TEST_SUITE_P(Table, StripTopComponent,
                         ::testing::Values(TopCase{"Nested", "jdk-21/bin/java", "bin/java"},
                                           TopCase{"DotPrefixIsNotTheTop", "./jdk-21/bin/java", "bin/java"},
                                           TopCase{"DoubledDotsAndSlashes", "././jdk-21//bin/./java", "bin/java"},
                                           TopCase{"TopLevelFileGivesNone", "README", std::nullopt},
                                           TopCase{"TopFolderGivesNone", "jdk-21/", std::nullopt},
                                           TopCase{"ParentPartsStay", "jdk/../x", "../x"},
                                           TopCase{"Backslashes", "jdk\\bin\\java", "bin/java"}),
                         tessary::testing::CaseName());

struct PathCase {
  std::string name;
  std::string entry;
  // When true, the top is dropped before the path is judged. "jdk/../bin/java" then becomes
  // "../bin/java", which climbs out and gives no value, although with its top it would stay
  // inside.
  bool strip_top;
  std::optional<std::string> expected;
};

class ConfinedRelativePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ConfinedRelativePath, GivesAPathInsideOrNone) {
  const auto got = launch::confined_relative_path(GetParam().entry, GetParam().strip_top);
  // The path is compared as text, so its resolved spelling counts: "a/b/../c.txt" has to come out
  // as "a/c.txt".
  EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, GetParam().expected);
}

// Names are judged by their text, so a drive letter or a leading backslash is refused on a POSIX
// system too. An inner ".." is resolved as long as it stays inside. The name with a zero byte is
// built with its length of 10, since a C string would end after "a" and hide the climbing part.
INSTANTIATE_TEST_SUITE_P(Table, ConfinedRelativePath,
                         ::testing::Values(PathCase{"Plain", "windows/x64/org/lwjgl/lwjgl.dll", false,
                                                    "windows/x64/org/lwjgl/lwjgl.dll"},
                                           PathCase{"ClimbingOut", "../evil.txt", false, std::nullopt},
                                           PathCase{"ClimbingDeep", "a/../../evil.txt", false, std::nullopt},
                                           PathCase{"InnerParentResolved", "a/b/../c.txt", false, "a/c.txt"},
                                           PathCase{"Absolute", "/tmp/x", false, std::nullopt},
                                           PathCase{"BackslashRoot", "\\tmp\\x", false, std::nullopt},
                                           PathCase{"Drive", "C:/Windows/x.dll", false, std::nullopt},
                                           PathCase{"BackslashClimb", "..\\..\\x", false, std::nullopt},
                                           PathCase{"Nul", std::string("a\0/../../x", 10), false, std::nullopt},
                                           PathCase{"OnlyDots", "./.", false, std::nullopt},
                                           PathCase{"StripTop", "jdk/bin/java", true, "bin/java"},
                                           PathCase{"StripTopDotPrefix", "./jdk/bin/java", true, "bin/java"},
                                           PathCase{"StripTopLeavesNothing", "jdk", true, std::nullopt},
                                           PathCase{"ClimbsAfterTheTop", "jdk/../bin/java", true, std::nullopt},
                                           PathCase{"ClimbsFromTheTop", "jdk/../../x", true, std::nullopt}),
                         tessary::testing::CaseName());

struct LinkCase {
  std::string name;
  // The link's place below the destination. Its target counts from the folder that holds the link:
  // from "a/b/l", "../.." reaches the top and is allowed, while from "evil" at the top a single
  // ".." already leaves.
  std::string link;
  std::string target;
  std::optional<std::string> expected;
};

class ConfinedLinkTarget : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ConfinedLinkTarget, KeepsLinksInsideTheFolder) {
  EXPECT_EQ(launch::confined_link_target(GetParam().link, GetParam().target), GetParam().expected);
}

// An allowed target is rewritten with its inner ".." parts resolved: "b/c/s/../../d" becomes
// "b/d". On disk "b/c/s" could itself be a link, and ".." would then start from wherever it leads.
// Absolute and empty targets give no value.
INSTANTIATE_TEST_SUITE_P(Table, ConfinedLinkTarget,
                         ::testing::Values(LinkCase{"SameFolder", "lib/libjli.so", "libjli.so.1", "libjli.so.1"},
                                           LinkCase{"UpAndDown", "legal/java.base/LICENSE", "../java.desktop/LICENSE",
                                                    "../java.desktop/LICENSE"},
                                           LinkCase{"ToTheTop", "a/b/l", "../..", "../.."},
                                           LinkCase{"Escapes", "bin/evil", "../../outside", std::nullopt},
                                           LinkCase{"EscapesFromTheTop", "evil", "..", std::nullopt},
                                           LinkCase{"Absolute", "bin/evil", "/etc/passwd", std::nullopt},
                                           LinkCase{"Empty", "bin/evil", "", std::nullopt},
                                           LinkCase{"InnerParentsRewritten", "a/t", "b/c/s/../../d", "b/d"},
                                           LinkCase{"OwnFolder", "a/t", ".", "."}),
                         tessary::testing::CaseName());

// --- zip entries

struct MethodCase {
  std::string name;
  ZipMethod method;
};

class ZipMethods : public ::testing::TestWithParam<MethodCase> {};

TEST_P(ZipMethods, UnpackByteExact) {
  std::string content;
  // The lines repeat every 97, so they compress well, and they add up to about 418 KB, far more
  // than a trivial entry.
  for (int i = 0; i < 20000; ++i) content += fmt::format("line {} of the entry\n", i % 97);
  Sandbox box;
  // The same content is packed by each method in turn and must come back byte for byte.
  const fs::path jar = box.archive(
      "methods-natives-linux.jar", ZipBuilder().file("a/b.txt", content, std::nullopt, GetParam().method).bytes());
  auto st = launch::extract_natives_jar(jar, box.dest());
  ASSERT_TRUE(st) << st.error().chain();
  EXPECT_EQ(tessary::testing::read_file(box.dest() / "a/b.txt"), content);
}

INSTANTIATE_TEST_SUITE_P(Table, ZipMethods,
                         ::testing::Values(MethodCase{"Stored", ZipMethod::Stored},
                                           MethodCase{"Deflate", ZipMethod::Deflate},
                                           MethodCase{"Bzip2", ZipMethod::Bzip2}, MethodCase{"Lzma", ZipMethod::Lzma},
                                           MethodCase{"Zstd", ZipMethod::Zstd}, MethodCase{"Xz", ZipMethod::Xz}),
                         tessary::testing::CaseName());

TEST(ZipArchive, DataInFrontOfTheArchiveIsSkipped) {
  Sandbox box;
  // A zip is read from the directory at its end. The 1000 bytes in front shift everything after
  // them, while the offsets inside were made without them, so the reader has to allow for the
  // difference.
  const fs::path jar =
      box.archive("sfx-natives-linux.jar", std::string(1000, 'S') + ZipBuilder().file("a.txt", "hello").bytes());
  auto st = launch::extract_natives_jar(jar, box.dest());
  ASSERT_TRUE(st) << st.error().chain();
  EXPECT_EQ(tessary::testing::read_file(box.dest() / "a.txt"), "hello");
}

struct DamageCase {
  std::string name;
  std::string bytes;
  // The failure's own message, or its first words.
  std::string message;
};

class ZipDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ZipDamage, FailsTheUnpack) {
  Sandbox box;
  const fs::path jar = box.archive("damaged-natives-linux.jar", GetParam().bytes);
  auto st = launch::extract_natives_jar(jar, box.dest());
  ASSERT_FALSE(st);
  // The pattern comes from the table and not from a literal, hence fmt::runtime. "{}" becomes the
  // jar's path, and a pattern without it ignores the argument. Only the beginning is compared, so
  // the wording of the underlying cause may vary.
  EXPECT_TRUE(st.error().chain().starts_with(fmt::format(fmt::runtime(GetParam().message), jar.string())))
      << st.error().chain();
}

// Plain text and an archive cut to 40 bytes have no directory at the end, so they already fail on
// opening. A wrong checksum comes to light only when the entry's data is read, which gives the
// other message, for compressed and stored data alike.
INSTANTIATE_TEST_SUITE_P(
    Table, ZipDamage,
    ::testing::Values(
        DamageCase{"Text", "not a zip at all, just some text", "failed to open zip archive {}: "},
        DamageCase{"Cut", ZipBuilder().file("a.txt", "hello").bytes().substr(0, 40), "failed to open zip archive {}: "},
        DamageCase{"WrongCrcDeflate", ZipBuilder().file("a.txt", "hello world").damage_last_crc().bytes(),
                   "ZIP bad CRC: "},
        DamageCase{"WrongCrcStored",
                   ZipBuilder().file("a.txt", "hello world", std::nullopt, ZipMethod::Stored).damage_last_crc().bytes(),
                   "ZIP bad CRC: "}),
    tessary::testing::CaseName());

// --- native jars

TEST(NativesJar, UnpacksInnerFoldersAndSkipsMetaInfAndEscapes) {
  Sandbox box;
  // Names that would leave the destination are skipped without failing the unpack, and the entries
  // around them still arrive. Modes stored in a native jar are not applied: "top.so" loses its
  // setuid and execute bits, and "link.so", marked as a symbolic link, becomes a plain file
  // holding the target's text.
  const fs::path jar =
      box.archive("lwjgl-natives-linux.jar", ZipBuilder()
                                                 .file("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n")
                                                 .dir("linux/")
                                                 .dir("linux/x64/")
                                                 .file("linux/x64/org/lwjgl/liblwjgl.so", "ELF")
                                                 .file("../evil.txt", "evil")
                                                 .file((box.root() / "abs.txt").string(), "evil")
                                                 .file("/tmp/x", "evil")
                                                 .file("a/../../../climb.txt", "evil")
                                                 .file("link.so", "liblwjgl.so", 0120777)
                                                 .file("top.so", "top", 0104755)
                                                 .bytes());
  ASSERT_TRUE(launch::extract_natives_jar(jar, box.dest()));
  // META-INF is missing although the call passed no exclusions, so it is left out by default.
  EXPECT_EQ(tree(box.dest()), (std::map<std::string, std::string>{
                                  {"linux/", "dir"},
                                  {"linux/x64/", "dir"},
                                  {"linux/x64/org/", "dir"},
                                  {"linux/x64/org/lwjgl/", "dir"},
                                  {"linux/x64/org/lwjgl/liblwjgl.so", "644"},
                                  {"link.so", "644"},
                                  {"top.so", "644"},
                              }));
  EXPECT_EQ(tessary::testing::read_file(box.dest() / "link.so"), "liblwjgl.so");
  EXPECT_EQ(box.outside(), std::vector<std::string>{});
  // Something else may have left a file at this path, so only one that holds the entry's own text
  // counts as a failure.
  EXPECT_FALSE(fs::exists("/tmp/x") && tessary::testing::read_file("/tmp/x") == "evil");
}

TEST(NativesJar, ALaterJarReplacesTheFileOfAnEarlierOne) {
  Sandbox box;
  // The first content is longer than the second, 13 bytes against 6, so a file overwritten without
  // being cut would keep an old tail and fail the check.
  const fs::path first = box.archive("a-natives-linux.jar", ZipBuilder().file("lib.so", "first version").bytes());
  const fs::path second = box.archive("b-natives-linux.jar", ZipBuilder().file("lib.so", "second").bytes());
  ASSERT_TRUE(launch::extract_natives_jar(first, box.dest()));
  ASSERT_TRUE(launch::extract_natives_jar(second, box.dest()));
  EXPECT_EQ(tessary::testing::read_file(box.dest() / "lib.so"), "second");
}

TEST(NativesJar, FailuresNameTheJar) {
  Sandbox box;
  const fs::path missing = box.root() / "missing-natives-linux.jar";
  auto st = launch::extract_natives_jar(missing, box.dest());
  ASSERT_FALSE(st);
  // message() gives just the outermost text, while chain() appends the causes after colons. The
  // system's error therefore shows only in the second check.
  EXPECT_EQ(st.error().message(), "failed to open " + missing.string());
  EXPECT_EQ(st.error().chain(), "failed to open " + missing.string() + ": No such file or directory (os error 2)");

  const fs::path text = box.archive("text-natives-linux.jar", "plain text");
  // This file exists and can be opened, so the failure comes from the zip reader and its message
  // says "zip archive".
  st = launch::extract_natives_jar(text, box.dest());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "failed to open zip archive " + text.string());

  // A folder where the file must go.
  fs::create_directories(box.dest() / "lib.so");
  // The inner folder keeps "lib.so" from being empty, so a plain remove could not clear it out of
  // the way.
  fs::create_directories(box.dest() / "lib.so" / "inside");
  const fs::path jar = box.archive("c-natives-linux.jar", ZipBuilder().file("lib.so", "x").bytes());
  st = launch::extract_natives_jar(jar, box.dest());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "failed to create " + (box.dest() / "lib.so").string());
}

TEST(NativesJar, StopsAtItsLimitsOfBytesAndEntries) {
  Sandbox box;
  // 64 KiB of zeros deflate to a few hundred bytes.
  const fs::path big = box.archive("big-natives-linux.jar",
                                   ZipBuilder().file("a.so", "small").file("zeros.so", std::string(64 << 10, '\0')).bytes());
  // The empty braces are the exclusions; only the byte ceiling is lowered, to 16384, and the entry
  // ceiling keeps its default. The zeros come to 65536 bytes, so the second entry is the one that
  // passes it.
  auto st = launch::extract_natives_jar(big, box.dest(), {}, launch::UnpackLimits{.max_bytes = 16 << 10});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), big.string() + " unpacks to more than 16384 bytes");
  // The partly written file stays behind after a failed native unpack; file_size would throw if it
  // were gone. The runtime archives further down behave differently and leave their folder empty.
  EXPECT_LE(fs::file_size(box.dest() / "zeros.so"), std::uintmax_t{16 << 10} + (256 << 10));

  ZipBuilder many;
  // Six entries of one byte meet a ceiling of five, so it is the count that stops the unpack. The
  // sixth, "lib5.so", must not have been written.
  for (int i = 0; i < 6; ++i) many.file(fmt::format("lib{}.so", i), "x");
  const fs::path crowded = box.archive("many-natives-linux.jar", many.bytes());
  st = launch::extract_natives_jar(crowded, box.dest(), {}, launch::UnpackLimits{.max_entries = 5});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), crowded.string() + " holds more than 5 entries");
  EXPECT_FALSE(fs::exists(box.dest() / "lib5.so"));

  // The launch's own limits: 1 GiB and 100,000 entries.
  EXPECT_EQ(launch::UnpackLimits{}.max_bytes, std::uint64_t{1} << 30);
  EXPECT_EQ(launch::UnpackLimits{}.max_entries, 100'000u);
}

TEST(NativesJar, EntriesThatShareTheirDataAreUnpackedOnce) {
  Sandbox box;
  // The second and third names refer to the data already stored for the first. They are left out
  // without an error, so repeated names cannot multiply the unpacked size.
  const fs::path jar = box.archive(
      "overlap-natives-linux.jar",
      ZipBuilder().file("first.so", std::string(4096, 'x')).share_last("second.so").share_last("third.so").bytes());
  auto st = launch::extract_natives_jar(jar, box.dest());
  ASSERT_TRUE(st) << st.error().chain();
  EXPECT_EQ(tree(box.dest()), (std::map<std::string, std::string>{{"first.so", "644"}}));
}

TEST(NativesJar, TheLibrarysExtractExcludeIsHonoured) {
  tessary::testing::TempDir data;
  const fs::path libs = data.path() / "libraries";
  // The three libraries differ in what they state: the first gives a path for one of its two
  // classifiers, the second gives no path at all, and the third has its classifier in its name and
  // no exclusions.
  const json::Value description = json::parse(R"({"libraries": [
    {"name": "org.lwjgl.lwjgl:lwjgl-platform:2.9.4-nightly-20150209",
     "natives": {"linux": "natives-linux", "windows": "natives-windows-${arch}"},
     "extract": {"exclude": ["META-INF/", "docs/"]},
     "downloads": {"classifiers": {"natives-linux": {"path": "org/lwjgl/platform-natives-linux.jar"}}}},
    {"name": "net.java.jinput:jinput-platform:2.0.5", "natives": {"linux": "natives-linux"},
     "extract": {"exclude": ["legal/"]}},
    {"name": "org.lwjgl:lwjgl:3.3.1:natives-linux",
     "downloads": {"artifact": {"path": "org/lwjgl/lwjgl-3.3.1-natives-linux.jar"}}}
  ]})").value();
  const launch::NativeExcludes excludes = launch::native_jar_excludes(description, libs);
  // Jars are keyed by full path. The first library appears under its stated path and under the
  // path built from its name for each classifier, with "${arch}" replaced by 64, and not just for
  // the running system. "net.java.jinput:jinput-platform:2.0.5" turns its dots into folders and
  // ends in "jinput-platform-2.0.5-natives-linux.jar". The third library excludes nothing and so
  // has no entry.
  EXPECT_EQ(excludes, (launch::NativeExcludes{
                          {(libs / "org/lwjgl/platform-natives-linux.jar").string(), {"META-INF/", "docs/"}},
                          {(libs / "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/"
                                   "lwjgl-platform-2.9.4-nightly-20150209-natives-linux.jar")
                               .string(),
                           {"META-INF/", "docs/"}},
                          {(libs / "org/lwjgl/lwjgl/lwjgl-platform/2.9.4-nightly-20150209/"
                                   "lwjgl-platform-2.9.4-nightly-20150209-natives-windows-64.jar")
                               .string(),
                           {"META-INF/", "docs/"}},
                          {(libs / "net/java/jinput/jinput-platform/2.0.5/jinput-platform-2.0.5-natives-linux.jar")
                               .string(),
                           {"legal/"}},
                      }));

  Sandbox box;
  const fs::path jar = box.archive("platform-natives-linux.jar", ZipBuilder()
                                                                     .file("liblwjgl.so", "so")
                                                                     .dir("docs/")
                                                                     .file("docs/readme.txt", "doc")
                                                                     .file("docsy.so", "kept")
                                                                     .bytes());
  // An exclusion matches the beginning of an entry's name, and its slash counts: "docs/" drops the
  // folder and "docs/readme.txt" but keeps "docsy.so".
  ASSERT_TRUE(launch::extract_natives_jar(jar, box.dest(), {"META-INF/", "docs/"}));
  EXPECT_EQ(tree(box.dest()), (std::map<std::string, std::string>{{"liblwjgl.so", "644"}, {"docsy.so", "644"}}));
}

TEST(RuntimeArchives, NothingTheyCreateIsWritableByGroupOrOthers) {
  Sandbox tar_box;
  // The stored modes are wider than the results allowed below, with a sticky bit on the top
  // folder, which is itself dropped from the paths.
  const fs::path tar = tar_box.archive("jdk21.download", TarBuilder()
                                                             .dir("jdk/", 01777)
                                                             .dir("jdk/lib/", 0777)
                                                             .file("jdk/lib/open.so", "so", 0666)
                                                             .file("jdk/bin/java", "#!/bin/sh\n", 0777)
                                                             .tar_gz());
  auto st = launch::extract_runtime_tar_gz(tar, tar_box.dest());
  ASSERT_TRUE(st) << st.error().chain();
  // Write permission for group and others is taken away and the rest is kept: 0777 becomes 0755,
  // and 0666 becomes 0644.
  EXPECT_EQ(fs::status(tar_box.dest() / "lib").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(tar_box.dest() / "lib/open.so").permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(tar_box.dest() / "bin/java").permissions(), fs::perms(0755));

  Sandbox zip_box;
  // Zip entries carry the whole Unix mode, file type included: 040000 marks a folder and 0100000 a
  // regular file, with the permissions in the low digits.
  const fs::path zip = zip_box.archive("jdk21.download", ZipBuilder()
                                                             .dir("jdk/", 041777)
                                                             .dir("jdk/conf/", 040777)
                                                             .file("jdk/conf/shared.txt", "x", 0100666)
                                                             .file("jdk/bin/java", "#!/bin/sh\n", 0100777)
                                                             .bytes());
  st = launch::extract_runtime_zip(zip, zip_box.dest());
  ASSERT_TRUE(st) << st.error().chain();
  EXPECT_EQ(fs::status(zip_box.dest() / "conf").permissions(), fs::perms(0755));
  EXPECT_EQ(fs::status(zip_box.dest() / "conf/shared.txt").permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(zip_box.dest() / "bin/java").permissions(), fs::perms(0755));
}

// A hostile runtime archive: a few bytes that claim far more bytes or
// entries than a runtime has. Each stops at the ceiling it passes, with a
// failure that names it, and leaves nothing in the runtime folder.
struct CeilingCase {
  std::string name;
  // Chooses the extractor. The archive has the same file name in both cases, so the name cannot
  // tell the formats apart.
  bool zip;
  std::string bytes;
  // Empty braces keep the default ceilings. The byte ceiling is then 1 << 30, the 1073741824 named
  // in the messages of the sparse cases.
  launch::UnpackLimits limits;
  // The part of the message after the archive's path. It begins with a space because the two are
  // joined directly.
  std::string said;
};

class RuntimeCeilings : public ::testing::TestWithParam<CeilingCase> {};

TEST_P(RuntimeCeilings, StopTheUnpackAndLeaveNothing) {
  Sandbox box;
  const fs::path archive = box.archive("jdk21.download", GetParam().bytes);
  auto st = GetParam().zip ? launch::extract_runtime_zip(archive, box.dest(), GetParam().limits)
                           : launch::extract_runtime_tar_gz(archive, box.dest(), GetParam().limits);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), archive.string() + GetParam().said);
  // The destination itself must remain, but empty: files that came before the ceiling was passed,
  // such as "jdk/bin/java", must not be left there either.
  EXPECT_TRUE(fs::is_empty(box.dest()));
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(box.outside().empty()) << box.outside().front();
}

std::string many_files_tar_gz(int n) {
  // No folder entries are added, so the archive holds exactly n entries, and with one byte each
  // the byte ceiling stays far away.
  TarBuilder tar;
  for (int i = 0; i < n; ++i) tar.file(fmt::format("jdk/lib/f{}.txt", i), "x");
  return tar.tar_gz();
}

std::string many_files_zip(int n) {
  ZipBuilder zip;
  for (int i = 0; i < n; ++i) zip.file(fmt::format("jdk/lib/f{}.txt", i), "x");
  return zip.bytes();
}

constexpr std::uint64_t kTiB = std::uint64_t{1} << 40;

// The archives are built before the tests run. In the sparse cases "end" lies at offset 0 or at
// the last three bytes of a 1 TiB file, so the hole comes after or before the data. The last case
// has two files of 600 MiB: each fits under 1024 MiB alone, together they make 1200 MiB, so the
// sizes must be summed over the whole archive.
INSTANTIATE_TEST_SUITE_P(
    Archives, RuntimeCeilings,
    ::testing::Values(
        CeilingCase{"tar_gz_of_zeros",
                    false,
                    TarBuilder().file("jdk/bin/java", "j").file("jdk/lib/zeros", std::string(64 << 10, '\0')).tar_gz(),
                    {.max_bytes = 16 << 10},
                    " unpacks to more than 16384 bytes"},
        CeilingCase{"zip_of_zeros",
                    true,
                    ZipBuilder().file("jdk/bin/java", "j").file("jdk/lib/zeros", std::string(64 << 10, '\0')).bytes(),
                    {.max_bytes = 16 << 10},
                    " unpacks to more than 16384 bytes"},
        CeilingCase{
            "tar_gz_of_many_files", false, many_files_tar_gz(6), {.max_entries = 5}, " holds more than 5 entries"},
        CeilingCase{"zip_of_many_files", true, many_files_zip(6), {.max_entries = 5}, " holds more than 5 entries"},
        // A few hundred bytes that make a 1 TiB file of holes: the holes count
        // at their size, against the launch's own ceiling.
        CeilingCase{"sparse_file_ending_in_a_hole",
                    false,
                    TarBuilder().file("jdk/bin/java", "j").sparse_file("jdk/lib/huge", kTiB, 0, "end").tar_gz(),
                    {},
                    " unpacks to more than 1073741824 bytes"},
        CeilingCase{"sparse_file_beginning_with_a_hole",
                    false,
                    TarBuilder().sparse_file("jdk/lib/huge", kTiB, kTiB - 3, "end").tar_gz(),
                    {},
                    " unpacks to more than 1073741824 bytes"},
        CeilingCase{"sparse_files_together_past_the_ceiling",
                    false,
                    TarBuilder()
                        .sparse_file("jdk/lib/a", 600 << 20, 0, "a")
                        .sparse_file("jdk/lib/b", 600 << 20, 0, "b")
                        .tar_gz(),
                    {},
                    " unpacks to more than 1073741824 bytes"}),
    tessary::testing::CaseName{});

// The runtime archives' ceilings are those of the natives.
TEST(RuntimeArchives, HaveTheNativesCeilings) {
  Sandbox box;
  // A sparse file within the ceiling unpacks, its holes kept.
  const fs::path archive = box.archive(
      "jdk21.download", TarBuilder().sparse_file("jdk/lib/sparse", 512 << 20, (512 << 20) - 3, "end").tar_gz());
  // No limits are passed, so the defaults apply, and a file of 512 MiB is half of what they allow.
  auto st = launch::extract_runtime_tar_gz(archive, box.dest());
  ASSERT_TRUE(st) << st.error().chain();
  EXPECT_EQ(fs::file_size(box.dest() / "lib/sparse"), std::uintmax_t{512} << 20);
  // The keyword struct is needed because the function stat hides the type of the same name.
  struct stat st_buf {};
  ASSERT_EQ(stat((box.dest() / "lib/sparse").c_str(), &st_buf), 0);
  // st_blocks counts units of 512 bytes that are really allocated. A file 512 MiB long must take
  // up less than 1 MiB on disk.
  EXPECT_LT(st_buf.st_blocks * 512, 1 << 20) << "the hole was written out";
}

// --- runtime archives

TEST(RuntimeTarGz, UnpacksTheTopFolderContentsWithTheirModes) {
  Sandbox box;
  // The leading "./" is not the top folder; "jdk-21.0.10" is, and it goes from each name. "README"
  // has no folder above it, so nothing is left of its name and it is skipped. The setuid bit of
  // "keytool" is dropped as well.
  const fs::path archive =
      box.archive("jdk21.download", TarBuilder()
                                        .dir("./jdk-21.0.10/")
                                        .dir("./jdk-21.0.10/bin/")
                                        .file("./jdk-21.0.10/bin/java", "#!/bin/sh\n", 0755)
                                        .file("./jdk-21.0.10/bin/keytool", "k", 04755)
                                        .dir("./jdk-21.0.10/lib/", 0750)
                                        .file("./jdk-21.0.10/lib/libjli.so", "so", 0644)
                                        .symlink("./jdk-21.0.10/lib/libjli.so.1", "libjli.so")
                                        .hardlink("./jdk-21.0.10/lib/copy.so", "./jdk-21.0.10/lib/libjli.so")
                                        .file("README", "top-level file is skipped")
                                        .tar_gz());
  auto st = launch::extract_runtime_tar_gz(archive, box.dest());
  ASSERT_TRUE(st) << st.error().chain();
  EXPECT_EQ(tree(box.dest()), (std::map<std::string, std::string>{
                                  {"bin/", "dir"},
                                  {"bin/java", "755"},
                                  {"bin/keytool", "755"},
                                  {"lib/", "dir"},
                                  {"lib/libjli.so", "644"},
                                  {"lib/libjli.so.1", "-> libjli.so"},
                                  {"lib/copy.so", "644"},
                              }));
  // 0750 gives no write permission to group or others, so it is applied as stored and not replaced
  // by a standard mode.
  EXPECT_EQ(fs::status(box.dest() / "lib").permissions(), fs::perms(0750));
  // Two names for one file show that "copy.so" is a real hard link. Its target in the archive had
  // to lose the top folder too, or it would not have been found.
  EXPECT_EQ(fs::hard_link_count(box.dest() / "lib" / "copy.so"), 2u);
  EXPECT_EQ(box.outside(), std::vector<std::string>{});
}

TEST(RuntimeTarGz, NothingLandsOutsideTheRuntimeFolder) {
  Sandbox box;
  // Planted beside the destination so that anything that gets out has a file to hit. At the end it
  // must be the only entry outside, with its text unchanged.
  tessary::testing::write_file(box.root() / "victim.txt", "untouched");
  const std::string abs = (box.root() / "abs.txt").string();
  // The entries mix links and names that lead outside with good ones. The extended header's name
  // has a zero byte after "jdk/n" and is given its full length of 26, since a C string would stop
  // there.
  const fs::path archive = box.archive(
      "jdk21.download", TarBuilder()
                            .file("jdk/bin/java", "java", 0755)
                            .symlink("jdk/bin/escape", "../../../victim.txt")
                            .symlink("jdk/bin/absolute", "/etc/passwd")
                            .hardlink("jdk/bin/hard-out", "jdk/../../victim.txt")
                            .hardlink("jdk/bin/hard-abs", box.root().string() + "/victim.txt")
                            .hardlink("jdk/bin/hard-missing", "jdk/bin/not-there")
                            .file(abs, "evil")
                            .file("jdk/../../climb.txt", "evil")
                            .file("jdk/../outside-top.txt", "evil")
                            .pax_file(std::string("jdk/n\0/../../../../nul.txt", 26), "jdk/short-name.txt", "nul")
                            .symlink("jdk/a/b/c/s", "../../..")
                            .symlink("jdk/t", "a/b/c/s/..")
                            .tar_gz());
  auto st = launch::extract_runtime_tar_gz(archive, box.dest());
  // Entries that would lead outside are passed over one by one; they do not fail the unpack.
  ASSERT_TRUE(st) << st.error().chain();
  EXPECT_EQ(box.outside(), std::vector<std::string>{"victim.txt"});
  EXPECT_EQ(tessary::testing::read_file(box.root() / "victim.txt"), "untouched");
  const auto inside = tree(box.dest());
  EXPECT_EQ(inside.at("bin/java"), "755");
  EXPECT_FALSE(inside.contains("bin/escape"));
  EXPECT_FALSE(inside.contains("bin/absolute"));
  // A hard link is dropped quietly when its target lies outside, is absolute, or does not exist in
  // the destination.
  EXPECT_FALSE(inside.contains("bin/hard-out"));
  EXPECT_FALSE(inside.contains("bin/hard-abs"));
  EXPECT_FALSE(inside.contains("bin/hard-missing"));
  // The link that climbs back to the top is kept; the one that would climb
  // through it is stored in its plain form and points inside.
  EXPECT_EQ(inside.at("a/b/c/s"), "-> ../../..");
  // "a/b/c/s" leads to the top folder, so following "a/b/c/s/.." on disk would end one level above
  // it. Resolved as text it is "a/b/c", which is what gets stored.
  EXPECT_EQ(inside.at("t"), "-> a/b/c");
  // A refused name could also land inside under a changed path, so each path is searched for its
  // telling part.
  for (const auto& [rel, kind] : inside) {
    EXPECT_EQ(rel.find("nul"), std::string::npos) << rel;
    EXPECT_EQ(rel.find("climb"), std::string::npos) << rel;
  }
}

TEST(RuntimeTarGz, AnEntryBelowALinkFailsTheUnpack) {
  Sandbox box;
  fs::create_directories(box.root() / "elsewhere");
  // The link "through" points inside the folder and is allowed. The file after it would be written
  // by way of that link into "real".
  const fs::path archive = box.archive(
      "jdk21.download",
      TarBuilder().dir("jdk/real/").symlink("jdk/through", "real").file("jdk/through/file.txt", "x").tar_gz());
  auto st = launch::extract_runtime_tar_gz(archive, box.dest());
  ASSERT_FALSE(st);
  // A name that climbs out is merely skipped, but a link standing where a folder is needed ends
  // the unpack with the system's own error.
  EXPECT_EQ(st.error().message(), "Not a directory (os error 20)");
  EXPECT_FALSE(fs::exists(box.dest() / "real" / "file.txt"));
}

TEST(RuntimeTarGz, FailuresNameTheArchive) {
  Sandbox box;
  const fs::path missing = box.root() / "none.download";
  auto st = launch::extract_runtime_tar_gz(missing, box.dest());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "failed to open " + missing.string());

  const fs::path cut =
      box.archive("cut.download", TarBuilder().file("jdk/bin/java", std::string(100000, 'j')).tar_gz().substr(0, 200));
  // The download breaks off inside the compressed data. Only the failure is checked here, not its
  // wording.
  st = launch::extract_runtime_tar_gz(cut, box.dest());
  EXPECT_FALSE(st);
}

TEST(RuntimeTarGz, SparseFilesKeepTheirHoles) {
  Sandbox box;
  const fs::path src = box.root() / "src";
  fs::create_directories(src / "jdk/lib");
  {
    // The inner block closes the file before tar reads it, so the last bytes are sure to be
    // written out.
    std::ofstream out(src / "jdk/lib/sparse.bin", std::ios::binary);
    // Writing after a seek past the end leaves a hole: 67,108,864 bytes that read as zeros,
    // followed by three real ones.
    out.seekp(64 << 20);
    out << "end";
  }
  const fs::path archive = box.root() / "sparse.tar.gz";
  // The system's tar makes this archive, so the reader is tried on a real program's sparse format
  // and not only on the one from the test builder.
  ASSERT_EQ(tessary::testing::run_child("/bin/tar", {"--sparse", "-czf", archive.string(), "-C", src.string(), "jdk"},
                                        {}, tessary::testing::ChildStderr::ToFile, box.root() / "tar.err")
                .code,
            0);
  // With the source gone, the file checked below can only have come from the archive.
  fs::remove_all(src);
  auto st = launch::extract_runtime_tar_gz(archive, box.dest());
  ASSERT_TRUE(st) << st.error().chain();
  const fs::path out = box.dest() / "lib/sparse.bin";
  ASSERT_EQ(fs::file_size(out), (64u << 20) + 3);
  std::ifstream in(out, std::ios::binary);
  // Reading right after the hole shows that the data landed at its proper offset; the size alone
  // would not show that.
  in.seekg(64 << 20);
  std::string tail;
  in >> tail;
  EXPECT_EQ(tail, "end");
  struct stat st_buf {};
  ASSERT_EQ(stat(out.c_str(), &st_buf), 0);
  // The file is a little over 64 MiB long and must take up less than 1 MiB on disk.
  EXPECT_LT(st_buf.st_blocks * 512, 1 << 20) << "the hole was written out";
}

TEST(RuntimeZip, AppliesUnixModesAndNeverMakesLinks) {
  Sandbox box;
  tessary::testing::write_file(box.root() / "victim.txt", "untouched");
  // "setuid" is stored with its setuid and setgid bits and keeps only 755. "lib/escape" is marked
  // as a symbolic link but is written as a plain file with mode 644. Entries without a Unix mode
  // get 644 for files and 755 for folders.
  const fs::path archive =
      box.archive("jdk21.download", ZipBuilder()
                                        .dir("jdk-21/", 040755)
                                        .dir("jdk-21/bin/", 040755)
                                        .file("jdk-21/bin/java", "#!/bin/sh\n", 0100755)
                                        .file("jdk-21/bin/setuid", "s", 0106755)
                                        .file("jdk-21/lib/plain.txt", "made on DOS")
                                        .dir("jdk-21/conf/")
                                        .file("jdk-21/lib/escape", "../../../victim.txt", 0120777)
                                        .file("jdk-21/../../climb.txt", "evil")
                                        .file("../x.txt", "evil")
                                        .file("C:/x.txt", "evil")
                                        .file("jdk-21\\..\\..\\back.txt", "evil")
                                        .file(std::string("jdk-21/n\0/../../../nul.txt", 26), "evil")
                                        .file((box.root() / "abs.txt").string(), "evil")
                                        .file("top.txt", "skipped")
                                        .bytes());
  auto st = launch::extract_runtime_zip(archive, box.dest());
  ASSERT_TRUE(st) << st.error().chain();
  // "C:/x.txt" and "../x.txt" are absent, although dropping their first part would leave a
  // harmless "x.txt": names like these are refused whole. "top.txt" is absent because nothing is
  // left once its only component is dropped.
  EXPECT_EQ(tree(box.dest()), (std::map<std::string, std::string>{
                                  {"bin/", "dir"},
                                  {"bin/java", "755"},
                                  {"bin/setuid", "755"},
                                  {"lib/", "dir"},
                                  {"lib/plain.txt", "644"},
                                  {"lib/escape", "644"},
                                  {"conf/", "dir"},
                                  // The reader ends the stored name at its NUL: "jdk-21/n".
                                  {"n", "644"},
                              }));
  EXPECT_EQ(tessary::testing::read_file(box.dest() / "n"), "evil");
  EXPECT_EQ(fs::status(box.dest() / "conf").permissions(), fs::perms(0755));
  // The only entry beside the destination is the file planted at the start, so none of the
  // climbing or absolute names was written there.
  EXPECT_EQ(box.outside(), std::vector<std::string>{"victim.txt"});
  EXPECT_EQ(tessary::testing::read_file(box.root() / "victim.txt"), "untouched");
}

TEST(RuntimeZip, FailuresNameTheArchive) {
  Sandbox box;
  const fs::path missing = box.root() / "none.download";
  auto st = launch::extract_runtime_zip(missing, box.dest());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "failed to open " + missing.string());
  const fs::path text = box.archive("text.download", "no zip here");
  st = launch::extract_runtime_zip(text, box.dest());
  ASSERT_FALSE(st);
  // The text here is "failed to open zip", while native jars say "failed to open zip archive". The
  // tests hold each extractor to its own wording.
  EXPECT_EQ(st.error().message(), "failed to open zip " + text.string());
}

}  // namespace
