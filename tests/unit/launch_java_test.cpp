/*
 * Checks how the launch code picks, names, probes and finds a Java runtime. Most tests are tables:
 * a struct holds one case, a TEST_P body reads it through GetParam, and an instantiation lists the
 * cases. Functions that differ by platform take it as an argument, so the Windows and Linux
 * answers are both checked on either host. ProbeJavaVersion starts real programs instead, while
 * the runtime source tests set environment keys and must clear them first, because the lookup
 * reads the process environment.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "launch/java_runtime.hpp"
#include "support/case_name.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
using namespace std::chrono_literals;

namespace {

struct IdCase {
  std::string name;
  std::string id;
  // The expected answer: true for Java 21, false for the older runtime.
  bool java21;
};

class NeedsJava21 : public ::testing::TestWithParam<IdCase> {};

TEST_P(NeedsJava21, ChoosesTheRuntimeByVersion) { EXPECT_EQ(launch::needs_java21(GetParam().id), GetParam().java21); }

INSTANTIATE_TEST_SUITE_P(
    Table, NeedsJava21,
    ::testing::Values(IdCase{"V1_16_5", "1.16.5", false}, IdCase{"V1_16", "1.16", false},
                      IdCase{"Forge1_12_2", "1.12.2-forge-14.23.5.2860", false}, IdCase{"V1_7_10", "1.7.10", false},
                      IdCase{"V0_30", "0.30", false}, IdCase{"PatchWithZero", "1.16.05", false},
                      IdCase{"BlanksAroundParts", " 1 . 16 . 5 ", false}, IdCase{"V1_16_6", "1.16.6", true},
                      IdCase{"V1_17", "1.17", true}, IdCase{"Forge1_20_1", "1.20.1-forge-47.2.0", true},
                      IdCase{"V2_0", "2.0", true}, IdCase{"V1", "1", true}, IdCase{"Snapshot", "24w14a", true},
                      IdCase{"Beta", "b1.7.3", true}, IdCase{"LetterMinor", "1.x", true}, IdCase{"Empty", "", true},
                      IdCase{"HugeMajor", "99999999999.1", true}),
    tessary::testing::CaseName());

// The result stays text and is not turned into a number, so the zeros of "0042" survive. Reading
// stops at the first character that is not a digit, and digits further on, as in "x16", are not
// searched for.
TEST(TakeLeadingDigits, TakesTheDigitsAtTheStart) {
  EXPECT_EQ(launch::take_leading_digits("16-pre3"), "16");
  EXPECT_EQ(launch::take_leading_digits("x16"), "");
  EXPECT_EQ(launch::take_leading_digits(""), "");
  EXPECT_EQ(launch::take_leading_digits("0042"), "0042");
}

struct JavaPathCase {
  std::string name;
  std::string path;
  bool console;
  // The expected command for kWindowsX64, whichever machine runs the test; the next field is the
  // same for kLinuxX64.
  std::string windows;
  std::string linux;
};

class ResolveExternalJava : public ::testing::TestWithParam<JavaPathCase> {};

TEST_P(ResolveExternalJava, GivesTheCommandForBothPlatforms) {
  const auto& c = GetParam();
  EXPECT_EQ(launch::resolve_external_java(c.path, c.console, core::kWindowsX64), c.windows);
  EXPECT_EQ(launch::resolve_external_java(c.path, c.console, core::kLinuxX64), c.linux);
  // Leaving out the platform must mean the host's own. Comparing two calls keeps this line valid
  // on both hosts, where a fixed text would not be.
  EXPECT_EQ(launch::resolve_external_java(c.path, c.console),
            launch::resolve_external_java(c.path, c.console, core::kThisPlatform));
}

// Without a console, Windows swaps a last path part of java or java.exe for javaw.exe, in capitals
// too, and keeps the folder in front even when it uses forward slashes. The whole name has to
// match, so java17.exe stays as it is. With a console the Windows path is only trimmed, since
// javaw has no console to write to. Linux trims blanks and changes nothing else: "  java  "
// becomes "java".
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveExternalJava,
    ::testing::Values(JavaPathCase{"JavaExe", "C:\\Java\\bin\\java.exe", false, "C:\\Java\\bin\\javaw.exe",
                                   "C:\\Java\\bin\\java.exe"},
                      JavaPathCase{"UpperCaseBareName", "JAVA.EXE", false, "javaw.exe", "JAVA.EXE"},
                      JavaPathCase{"BareJavaWithBlanks", "  java  ", false, "javaw.exe", "java"},
                      JavaPathCase{"JavawUnchanged", "C:\\Java\\bin\\javaw.exe", false, "C:\\Java\\bin\\javaw.exe",
                                   "C:\\Java\\bin\\javaw.exe"},
                      JavaPathCase{"OtherNameUnchanged", "D:\\jre\\bin\\java17.exe", false, "D:\\jre\\bin\\java17.exe",
                                   "D:\\jre\\bin\\java17.exe"},
                      JavaPathCase{"LinuxPath", " /usr/lib/jvm/java-17/bin/java ", false,
                                   "/usr/lib/jvm/java-17/bin/javaw.exe", "/usr/lib/jvm/java-17/bin/java"},
                      JavaPathCase{"ConsoleKeepsThePath", " C:\\Java\\bin\\java.exe ", true, "C:\\Java\\bin\\java.exe",
                                   "C:\\Java\\bin\\java.exe"}),
    tessary::testing::CaseName());

// --- "-version" output of real runtimes

constexpr std::string_view kJava8Output =
    "openjdk version \"1.8.0_392\"\n"
    "OpenJDK Runtime Environment (Temurin)(build 1.8.0_392-b08)\n"
    "OpenJDK 64-Bit Server VM (Temurin)(build 25.392-b08, mixed mode)\n";
// The date and the build numbers also hold digits, yet the answer must be the 17 of the quoted
// version.
constexpr std::string_view kJava17Output =
    "openjdk version \"17.0.15\" 2025-04-15\n"
    "OpenJDK Runtime Environment (build 17.0.15+6-Debian-1deb12u1)\n"
    "OpenJDK 64-Bit Server VM (build 17.0.15+6-Debian-1deb12u1, mixed mode, sharing)\n";
// Here a vendor build number joins the date as a further run of digits that must not be taken for
// the version.
constexpr std::string_view kJava21Output =
    "openjdk version \"21.0.10\" 2026-01-20 LTS\n"
    "OpenJDK Runtime Environment Microsoft-12345678 (build 21.0.10+7-LTS)\n"
    "OpenJDK 64-Bit Server VM Microsoft-12345678 (build 21.0.10+7-LTS, mixed mode, sharing)\n";

struct OutputCase {
  std::string name;
  std::string output;
  // The major version as text; nullopt means that the output names no version.
  std::optional<std::string> version;
};

class ParseJavaVersionOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ParseJavaVersionOutput, PicksTheMajorVersion) {
  EXPECT_EQ(launch::parse_java_version_output(GetParam().output), GetParam().version);
}

// The first number is taken as it stands, so "1.8.0_392" gives 1 and not 8, and code that looks
// for Java 8 has to compare with 1. A quote not followed by a digit is skipped: ".5" is passed
// over and "11.0.2" gives 11. Without any quoted version a bare number will do, as in "java 22
// something".
INSTANTIATE_TEST_SUITE_P(Table, ParseJavaVersionOutput,
                         ::testing::Values(OutputCase{"Java8", std::string(kJava8Output), "1"},
                                           OutputCase{"Java17", std::string(kJava17Output), "17"},
                                           OutputCase{"Java21", std::string(kJava21Output), "21"},
                                           OutputCase{"QuotedDotFirstIsPassedOver", "v \".5\" \"11.0.2\"", "11"},
                                           OutputCase{"DigitsOnly", "java 22 something", "22"},
                                           OutputCase{"Nothing", "command not found", std::nullopt},
                                           OutputCase{"Empty", "", std::nullopt}),
                         tessary::testing::CaseName());

// --- the machine's own Java and scripts standing in for one

class ProbeJavaVersion : public ::testing::Test {
 protected:
  // A program that does the same whatever it is started with: on Linux a
  // shell script of `body`, on Windows a copy of the child helper that does
  // `operations`.
  std::string script(std::string_view name, [[maybe_unused]] std::string_view body,
                     [[maybe_unused]] std::string_view operations) {
#ifdef _WIN32
    // Only `operations` counts on this branch and only `body` on the other, hence the maybe_unused
    // marks on both parameters.
    return tessary::testing::scripted_child(dir_.path(), name, operations);
#else
    const std::filesystem::path path = dir_ / name;
    tessary::testing::write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
    // The system refuses to start a script without execute bits, and the probe would then report
    // none for the wrong reason.
    std::filesystem::permissions(path, std::filesystem::perms(0755));
    return path.string();
#endif
  }
  // gtest builds a new fixture object for each test, so a script is never shared between two
  // tests.
  tessary::testing::TempDir dir_;
};

TEST_F(ProbeJavaVersion, AsksTheMachinesJava) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test body, so the expectation below is not reached on Windows.
  GTEST_SKIP() << "no Java for Windows here: the machine's Java is a Linux program, which wine does not start";
#endif
  // Depends on the machine: a bare `java` must be found and be version 17, so installing another
  // major version means changing this value.
  EXPECT_EQ(launch::probe_java_version("java"), "17");
}

// The script writes 9.1 to standard output first and 21.0.1 to standard error second. Getting 21
// shows that the stream decides, not the order of arrival.
TEST_F(ProbeJavaVersion, ReadsStandardErrorBeforeStandardOutput) {
  EXPECT_EQ(launch::probe_java_version(script("java", R"(echo 'version "9.1"'; echo 'version "21.0.1"' >&2)",
                                              // version "9.1" and a line feed, then the other on standard error
                                              "out-hex\n76657273696f6e2022392e31220a\nerr\nversion \"21.0.1\"\n")),
            "21");
}

// A failed start is reported as nullopt, the same answer as for a program that prints no version.
TEST_F(ProbeJavaVersion, ACommandThatCannotStartGivesNone) {
  EXPECT_EQ(launch::probe_java_version((dir_ / "no-such-java").string()), std::nullopt);
}

TEST_F(ProbeJavaVersion, AHangingJavaGivesNoneWithinTheLimit) {
  // The version is printed before the sleep, so the probe could already have read a valid 21.
  // Expecting none shows that output of a program that overruns the limit is discarded.
  const std::string java = script("java", "echo 'version \"21\"' >&2; sleep 30", "err\nversion \"21\"\nsleep\n30000\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(launch::probe_java_version(java, 500ms), std::nullopt);
  // Five seconds leaves room for a slow machine above the 500 ms limit, yet is far below the 30
  // second sleep, so a probe that waited for the program to end would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// --- where runtimes come from

// The runtime keys and the built-in runtime of each platform.
struct RuntimePlatformCase {
  std::string name;
  const core::LaunchPlatform* platform;
  std::string jdk21_url_key;
  std::string jdk21_sha256_key;
  std::string jdk8_url_key;
  std::string jdk8_sha256_key;
  // Expected for Java 21 when its address key is unset; Java 8 has no such fallback.
  std::string builtin_url;
};

class JavaRuntimeSource : public ::testing::TestWithParam<RuntimePlatformCase> {
 protected:
  // Clears the keys of both platforms before each test body, so that values set on the developer's
  // machine cannot change the result.
  JavaRuntimeSource() {
    for (const char* key : {"JDK21_URL_LINUX", "JDK21_SHA256_LINUX", "JDK8_URL_LINUX", "JDK8_SHA256_LINUX",
                            "JDK21_URL_WINDOWS", "JDK21_SHA256_WINDOWS", "JDK8_URL_WINDOWS", "JDK8_SHA256_WINDOWS"}) {
      env_.unset(key);
    }
  }
  const core::LaunchPlatform& platform() const { return *GetParam().platform; }
  // A member, not a local of the constructor, so it lives until the test body has ended.
  tessary::testing::ScopedEnv env_;
};

TEST_P(JavaRuntimeSource, Java21FallsBackToTheBuiltInAddress) {
  const auto& c = GetParam();
  // Only the checksum is set here. It must not be applied to the built-in download, which it was
  // not given for, so the source below carries none.
  env_.set(c.jdk21_sha256_key, "ab");
  auto source = launch::java_runtime_source(launch::JavaKind::Java21, platform());
  ASSERT_TRUE(source);
  EXPECT_EQ(source->url, c.builtin_url);
  EXPECT_EQ(source->sha256, std::nullopt);
  EXPECT_EQ(launch::java_runtime_url(launch::JavaKind::Java21, platform()).value(), source->url);
}

TEST_P(JavaRuntimeSource, ConfiguredValuesAreUsedAsTheyStand) {
  const auto& c = GetParam();
  // The address keeps even its outer blanks, while the checksum is trimmed and put in lower case:
  // "  ABCDEF  " becomes "abcdef".
  env_.set(c.jdk21_url_key, " http://example.test/jdk.tar.gz ").set(c.jdk21_sha256_key, "  ABCDEF  ");
  auto source = launch::java_runtime_source(launch::JavaKind::Java21, platform());
  ASSERT_TRUE(source);
  EXPECT_EQ(source->url, " http://example.test/jdk.tar.gz ");
  EXPECT_EQ(source->sha256, "abcdef");

  // These calls replace the values set above. A checksum of blanks counts as none, and a key that
  // is set still wins over the built-in address.
  env_.set(c.jdk21_url_key, "").set(c.jdk21_sha256_key, " ");
  source = launch::java_runtime_source(launch::JavaKind::Java21, platform());
  ASSERT_TRUE(source);
  EXPECT_EQ(source->url, "");
  EXPECT_EQ(source->sha256, std::nullopt);
}

TEST_P(JavaRuntimeSource, Java8HasNoBuiltInAddress) {
  const auto& c = GetParam();
  auto url = launch::java_runtime_url(launch::JavaKind::Java8, platform());
  ASSERT_FALSE(url);
  // The message names the key to set, which differs by platform.
  EXPECT_EQ(url.error().message(), c.jdk8_url_key + " is not set");
#ifndef _WIN32
  // A value that is not UTF-8 (a Windows environment holds UTF-16 texts,
  // which the platform reads as UTF-8 always).
  env_.set(c.jdk8_url_key, "\xFF\xFE");
  // The bytes FF and FE never occur in UTF-8, so the key is set but unreadable, and that must be
  // an error too.
  EXPECT_FALSE(launch::java_runtime_url(launch::JavaKind::Java8, platform()));
#endif
  env_.set(c.jdk8_url_key, "http://example.test/jdk8.zip").set(c.jdk8_sha256_key, "00ff");
  auto source = launch::java_runtime_source(launch::JavaKind::Java8, platform());
  ASSERT_TRUE(source);
  EXPECT_EQ(source->url, "http://example.test/jdk8.zip");
  EXPECT_EQ(source->sha256, "00ff");
}

// The other platform's keys are not read.
TEST_P(JavaRuntimeSource, ReadsOnlyItsOwnPlatformsKeys) {
  const auto& c = GetParam();
  // Comparing addresses works because the table stores pointers to these very constants, not
  // copies.
  const bool windows = c.platform == &core::kWindowsX64;
  env_.set(windows ? "JDK21_URL_LINUX" : "JDK21_URL_WINDOWS", "http://example.test/other.zip")
      .set(windows ? "JDK8_URL_LINUX" : "JDK8_URL_WINDOWS", "http://example.test/other8.zip");
  EXPECT_EQ(launch::java_runtime_url(launch::JavaKind::Java21, platform()).value(), c.builtin_url);
  // Java 8 still fails although the other platform's address is set.
  EXPECT_FALSE(launch::java_runtime_url(launch::JavaKind::Java8, platform()));
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, JavaRuntimeSource,
    ::testing::Values(RuntimePlatformCase{"Linux", &core::kLinuxX64, "JDK21_URL_LINUX", "JDK21_SHA256_LINUX",
                                          "JDK8_URL_LINUX", "JDK8_SHA256_LINUX",
                                          "https://aka.ms/download-jdk/microsoft-jdk-21.0.10-linux-x64.tar.gz"},
                      RuntimePlatformCase{"Windows", &core::kWindowsX64, "JDK21_URL_WINDOWS", "JDK21_SHA256_WINDOWS",
                                          "JDK8_URL_WINDOWS", "JDK8_SHA256_WINDOWS",
                                          "https://aka.ms/download-jdk/microsoft-jdk-21.0.10-windows-x64.zip"}),
    tessary::testing::CaseName());

// The program of a runtime's bin folder.
struct ExecutableCase {
  std::string name;
  const core::LaunchPlatform* platform;
  launch::JavaKind kind;
  bool console;
  std::string program;
};

class JavaExecutableName : public ::testing::TestWithParam<ExecutableCase> {};

TEST_P(JavaExecutableName, NamesTheRuntimesProgram) {
  const auto& c = GetParam();
  EXPECT_EQ(launch::java_executable_name(c.kind, c.console, *c.platform), c.program);
}

// Only Windows Java 8 without a console gets javaw.exe. Windows Java 21 is java.exe with or
// without one, so the kind matters as well as the console flag.
INSTANTIATE_TEST_SUITE_P(
    Table, JavaExecutableName,
    ::testing::Values(
        ExecutableCase{"LinuxJava21", &core::kLinuxX64, launch::JavaKind::Java21, false, "java"},
        ExecutableCase{"LinuxJava8", &core::kLinuxX64, launch::JavaKind::Java8, false, "java"},
        ExecutableCase{"LinuxJava8Console", &core::kLinuxX64, launch::JavaKind::Java8, true, "java"},
        ExecutableCase{"WindowsJava21", &core::kWindowsX64, launch::JavaKind::Java21, false, "java.exe"},
        ExecutableCase{"WindowsJava21Console", &core::kWindowsX64, launch::JavaKind::Java21, true, "java.exe"},
        ExecutableCase{"WindowsJava8", &core::kWindowsX64, launch::JavaKind::Java8, false, "javaw.exe"},
        ExecutableCase{"WindowsJava8Console", &core::kWindowsX64, launch::JavaKind::Java8, true, "java.exe"}),
    tessary::testing::CaseName());

}  // namespace
