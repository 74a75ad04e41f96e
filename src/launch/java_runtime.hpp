#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "core/target_platform.hpp"
#include "net/http_client.hpp"

namespace tessary::launch {

// The Java command of a launch: a Java installation the player configured
// (when ALLOW_EXTERNAL_JAVA is "1"), or one of the two runtimes the launcher
// keeps under <game directory>/runtime, downloaded when missing.
//
// Configuration, read from the environment at every use and taken as it
// stands (an empty value is a value), each runtime key ending in the
// platform's suffix (LINUX, WINDOWS): JDK21_URL_{} (else the platform's
// built-in address), JDK8_URL_{} (no built-in address), JDK21_SHA256_{} and
// JDK8_SHA256_{} (the digests of the configured archives; the built-in
// address has its own), ALLOW_EXTERNAL_JAVA.
//
// Every function here that differs by platform takes it, this build's by
// default.

enum class JavaKind { Java21, Java8 };

// "jdk21" or "jdk8": the runtime's folder under `runtime`.
std::string_view java_runtime_folder_name(JavaKind kind);

// How a runtime download is bounded and watched.
struct RuntimeDownload {
  // The archive may not be larger than this.
  std::uint64_t max_bytes = std::uint64_t{1} << 30;
  // The whole download, and the longest time without a byte.
  std::chrono::milliseconds deadline = std::chrono::minutes(30);
  std::chrono::milliseconds stall_limit = std::chrono::seconds(60);
  // Called on the launch's thread as the archive arrives: the bytes so far and
  // the length the server announced, when it did.
  std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)> on_progress{};
};

// The Java command for a game that needs `kind`: the configured path when
// ALLOW_EXTERNAL_JAVA is exactly "1" and the path is not blank
// (resolve_external_java), else runtime/<jdk21|jdk8>/bin/<java_executable_name>
// under the game directory, downloaded first when missing (one launch at a
// time per runtime folder). A runtime whose folder, `bin` folder or program
// (a link: and what it leads to) belongs to neither this user nor root, or
// may be written by other users, counts as missing: it is moved aside
// (<jdk21|jdk8>.foreign-{unix time}-{pid}-{n}), with one log line, and
// downloaded again. Then the command is run once with "-version" and
// "java_binary={} java_version={}" is logged.
Result<std::string> select_java_command(const std::filesystem::path& game_dir, JavaKind kind,
                                        std::string_view java_path, bool console, const net::HttpClient& http,
                                        const RuntimeDownload& download = {},
                                        const core::LaunchPlatform& platform = core::kThisPlatform);
// The same for the kind that needs_java21 gives the version id.
Result<std::string> select_java_command(const std::filesystem::path& game_dir, std::string_view version_id,
                                        std::string_view java_path, bool console, const net::HttpClient& http,
                                        const core::LaunchPlatform& platform = core::kThisPlatform);

// The program in a runtime's `bin` folder: on Linux `java`; on Windows
// `java.exe`, except `javaw.exe` for Java 8 without the console (so a Java 8
// folder that holds only the other one counts as missing).
std::string_view java_executable_name(JavaKind kind, bool console,
                                      const core::LaunchPlatform& platform = core::kThisPlatform);

// The runtime a game needs: by the description's "javaVersion"."majorVersion"
// when it has one (8 or less: Java 8, else Java 21); else by the first of the
// root description's id and the assembly's minecraftVersion that is a version
// number (digits, then a "."); else by needs_java21 of the version id.
JavaKind java_kind_for(std::optional<std::int64_t> major_version, const std::optional<std::string>& root_id,
                       const std::optional<std::string>& minecraft_version, std::string_view version_id);

// 21 or 8.
int java_kind_number(JavaKind kind);

// Whether the version id needs Java 21 (1.16.6 and later, anything that is not
// a plain major.minor[.patch] number, and the empty id) rather than Java 8.
bool needs_java21(std::string_view version_id);

// The ASCII digits at the start of the text.
std::string take_leading_digits(std::string_view text);

// The command for a configured Java installation: the path trimmed; on
// Windows without the console, `java` / `java.exe` becomes `javaw.exe`.
std::string resolve_external_java(std::string_view java_path, bool console,
                                  const core::LaunchPlatform& platform = core::kThisPlatform);

// The download address of the runtime: JDK21_URL_{suffix} or the built-in
// address (a tar.gz on Linux, a zip on Windows); JDK8_URL_{suffix} or
// "JDK8_URL_{suffix} is not set".
Result<std::string> java_runtime_url(JavaKind kind, const core::LaunchPlatform& platform = core::kThisPlatform);

// Where a runtime archive comes from and the SHA-256 (lower-case hex) it must
// have: the built-in digest for the built-in address, else JDK21_SHA256_{suffix}
// / JDK8_SHA256_{suffix} (trimmed, lower-cased; blank counts as unset); none
// when not known.
struct JavaRuntimeSource {
  std::string url;
  std::optional<std::string> sha256;
};
Result<JavaRuntimeSource> java_runtime_source(JavaKind kind,
                                              const core::LaunchPlatform& platform = core::kThisPlatform);

// Empties `home` and fills it from the kind's archive: the archive is streamed
// to <home>.download (a 30 s connect limit, and the limits of `download`: past
// its size "java runtime archive {url} is larger than {max} bytes", past its
// deadline "java runtime download {url} did not finish within {s} s"), checked against its digest when one is known ("java
// runtime sha256 mismatch for {url}"; without one a warning is logged),
// unpacked into a staging folder beside `home` that then takes its place, and
// deleted. An address that does not end in ".zip", ".tar.gz" or ".tgz" fails
// with "unsupported java archive type: {url}" after the download; a failed
// unpack (past the unpacking's ceilings too, runtime_archive.hpp) keeps the
// archive and removes what it wrote.
Status download_java_runtime(const std::filesystem::path& home, JavaKind kind, const net::HttpClient& http,
                             const RuntimeDownload& download = {},
                             const core::LaunchPlatform& platform = core::kThisPlatform);

// How long the "-version" run may take before it is killed.
inline constexpr std::chrono::milliseconds kJavaProbeTimeLimit = std::chrono::seconds(15);

// The version the command reports for "-version" (its standard error, then its
// standard output): the part before the first "." of the first quoted token,
// else the first token of digits; none when it cannot be run, ends by the
// time limit or reports neither.
std::optional<std::string> probe_java_version(const std::string& java_command,
                                              std::chrono::milliseconds time_limit = kJavaProbeTimeLimit);

// The version picked out of "-version" output, as probe_java_version does.
std::optional<std::string> parse_java_version_output(std::string_view text);

}  // namespace tessary::launch
