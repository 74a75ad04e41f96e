#include "sync/authlib_agent.hpp"

#include <fmt/core.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <mutex>

#include "base/path_text.hpp"
#include "base/utf8_codepoint.hpp"
#include "core/assembly_lock.hpp"
#include "core/logging.hpp"
#include "platform/file_links.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "sync/file_sync.hpp"

namespace tessary::sync {

namespace {

constexpr std::string_view kLocalHeader = "PK\x03\x04";
constexpr std::string_view kEndOfDirectory = "PK\x05\x06";
// The end record is 22 bytes and may be followed by a comment of up to 65535.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxEndSearch = kEndRecordSize + 65535;

std::uint32_t read_le32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// One address's reply written to the temporary file and checked; the error
// says why the reply is not the jar.
struct AttemptError {
  Error error;
  // Reading the body failed: the call ends at once.
  bool fatal = false;
};

std::expected<void, AttemptError> download_agent(const std::string& url, const std::filesystem::path& temp,
                                                 const net::HttpClient& client, const core::AgentJarConfig& config,
                                                 const AgentDownloadSettings& settings) {
  net::HttpRequest request;
  request.url = url;
  request.connect_timeout = settings.connect_timeout;
  request.stall_limit = settings.stall_limit;
  // The name is this download's own.
  request.sink = net::FileSink{temp, base::DigestKind::Sha256, std::nullopt, true};
  net::HttpResult result = client.send(request);
  if (!result) {
    net::HttpFailure& failure = result.error();
    remove_quietly(temp);
    if (failure.kind == net::HttpFailureKind::Write) {
      return std::unexpected(
          AttemptError{Error("failed to write authlib-injector.jar", std::move(failure.error)), true});
    }
    if (net::is_success_status(failure.status)) {
      return std::unexpected(
          AttemptError{Error("failed to read authlib-injector response body", std::move(failure.error)), true});
    }
    return std::unexpected(AttemptError{Error(fmt::format("request failed for {}", url), std::move(failure.error))});
  }
  if (!result->is_success() || !result->file) {
    remove_quietly(temp);
    return std::unexpected(
        AttemptError{Error(fmt::format("request failed for {} with status {}", url, result->status_text()))});
  }
  if (auto zip = check_zip_archive(temp); !zip) {
    remove_quietly(temp);
    return std::unexpected(
        AttemptError{Error(fmt::format("the reply of {} is not a jar", url), std::move(zip.error()))});
  }
  if (config.sha256 && result->file->sha256_hex != *config.sha256) {
    remove_quietly(temp);
    return std::unexpected(AttemptError{Error(
        fmt::format("sha256 mismatch for {}: expected {}, got {}", url, *config.sha256, result->file->sha256_hex))});
  }
  return {};
}

// One download of the agent jar at a time in this process; the file lock
// below keeps other launchers' downloads apart from it.
std::mutex agent_download;

// The temporary files of agent downloads that a launcher left when it died:
// the names download_temp_path makes for the jar, and the one name a
// download was written to before those.
void remove_agent_leftovers(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = base::utf8_of(it->path().filename());
    const bool ours = name == fmt::format("{}.download", kAuthlibInjectorJarName) ||
                      (name.starts_with(kAuthlibInjectorJarName) && is_download_temp_name(name));
    std::error_code type_ec;
    if (ours && platform::entry_type(*it, type_ec) == std::filesystem::file_type::regular) {
      (void)platform::remove_file(it->path());
    }
  }
}

}  // namespace

std::optional<std::filesystem::path> authlib_injector_path(std::string_view game_directory) {
  std::filesystem::path path = base::path_from_utf8(game_directory) / kJavaAgentFolderName / kAuthlibInjectorJarName;
  // An empty file, a folder or a broken download at the name would only fail
  // the launch later: such a jar is not there.
  std::error_code ec;
  if (platform::entry_type(path, ec) != std::filesystem::file_type::regular || ec) return std::nullopt;
  if (std::filesystem::file_size(path, ec) == 0 || ec) return std::nullopt;
  if (!check_zip_archive(path)) return std::nullopt;
  return path;
}

bool is_stale_agent_name(std::string_view name) {
  return name.starts_with("authlib-injector") && name.ends_with(".jar") && name != kAuthlibInjectorJarName;
}

Status remove_stale_agents(const std::filesystem::path& folder) {
  if (!platform::path_present(folder)) return {};
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder, ec);
  if (ec) return fail(fmt::format("failed to read {}", base::utf8_of(folder)), platform::os_error(ec.value()));
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(platform::os_error(ec.value()));
    const std::filesystem::path& entry = it->path();
    const std::string name = base::utf8_of(entry.filename());
    // A name that is not valid UTF-8 is not one the launcher wrote.
    if (!base::is_valid_utf8(name) || !is_stale_agent_name(name)) continue;
    std::error_code type_ec;
    const bool is_folder = platform::entry_type(*it, type_ec) == std::filesystem::file_type::directory;
    std::error_code remove_ec;
    if (is_folder) {
      remove_ec = std::make_error_code(std::errc::is_a_directory);
    } else {
      std::filesystem::remove(entry, remove_ec);
    }
    if (remove_ec) {
      return fail(fmt::format("failed to remove stale {}", base::utf8_of(entry)),
                  platform::os_error(remove_ec.value()));
    }
  }
  if (ec) return std::unexpected(platform::os_error(ec.value()));
  return {};
}

Status check_zip_archive(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return fail(fmt::format("failed to open {}", base::utf8_of(path)));
  const auto end = static_cast<std::uint64_t>(in.tellg());
  if (end < kEndRecordSize) return fail("too short for a zip archive");
  std::array<char, 4> head{};
  in.seekg(0);
  in.read(head.data(), head.size());
  if (!in || std::string_view(head.data(), head.size()) != kLocalHeader) return fail("no zip local file header");
  const std::uint64_t tail_size = std::min<std::uint64_t>(end, kMaxEndSearch);
  std::string tail(static_cast<std::size_t>(tail_size), '\0');
  in.seekg(static_cast<std::streamoff>(end - tail_size));
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (!in) return fail(fmt::format("failed to read {}", base::utf8_of(path)));
  for (std::size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
    if (std::string_view(tail).substr(at, 4) != kEndOfDirectory) continue;
    const std::uint64_t record_offset = end - tail_size + at;
    const std::uint64_t directory_size = read_le32(tail, at + 12);
    const std::uint64_t directory_offset = read_le32(tail, at + 16);
    if (directory_offset + directory_size <= record_offset) return {};
  }
  return fail("no zip end of central directory record");
}

Result<std::filesystem::path> ensure_authlib_injector(std::string_view game_directory, const net::HttpClient& client,
                                                      const core::AgentJarConfig& config,
                                                      const AgentDownloadSettings& settings) {
  if (auto present = authlib_injector_path(game_directory)) return std::move(*present);
  const std::filesystem::path folder = base::path_from_utf8(game_directory) / kJavaAgentFolderName;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail("failed to create javaagent directory", platform::os_error(ec.value()));
  // Installs of several assemblies of one game folder, in this process or in
  // others, fetch the jar once: the first to hold the lock downloads it, and
  // the others find it in place once they hold it. A lock not had within its
  // wait (or that cannot be made) costs only a second download: each writes a
  // file of its own name and renames it over the jar whole.
  const std::lock_guard in_process(agent_download);
  if (auto present = authlib_injector_path(game_directory)) return std::move(*present);
  auto held = core::wait_for_file_lock(folder / kAgentLockFileName, kAgentLockWait);
  if (held && *held) {
    if (auto present = authlib_injector_path(game_directory)) return std::move(*present);
    remove_agent_leftovers(folder);
  }
  TRY(remove_stale_agents(folder));
  if (!config.sha256) {
    core::log_line("authlib-injector download unverified reason=no sha256 configured (AUTHLIB_INJECTOR_SHA256)");
  }
  const std::filesystem::path jar = folder / kAuthlibInjectorJarName;
  std::optional<Error> last;
  for (const std::string& url : config.urls) {
    const std::filesystem::path temp = download_temp_path(jar);
    auto attempt = download_agent(url, temp, client, config, settings);
    if (!attempt) {
      if (attempt.error().fatal) return std::unexpected(std::move(attempt.error().error));
      last = std::move(attempt.error().error);
      continue;
    }
    // What stood at the jar's name was no jar: an empty folder there goes,
    // anything else fails the rename with the system's reason.
    if (std::error_code type_ec; platform::entry_type(jar, type_ec) == std::filesystem::file_type::directory) {
      std::filesystem::remove(jar, type_ec);
    }
    std::filesystem::rename(temp, jar, ec);
    if (ec) {
      remove_quietly(temp);
      return fail("failed to write authlib-injector.jar", platform::os_error(ec.value()));
    }
    return jar;
  }
  if (last) return fail("failed to download authlib-injector.jar", std::move(*last));
  return fail("failed to download authlib-injector.jar");
}

}  // namespace tessary::sync
