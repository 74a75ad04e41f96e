/*
 * Finds the configuration folder and reads, writes and deletes files in it by bare name. Each
 * named operation goes through config_file, which makes the folder first, so a folder that can't
 * be made fails every one of them. A read moves a foreign file aside, loads the bytes, unprotects
 * them if asked and checks the UTF-8 last. A write mirrors this, sealing the text under the same
 * name that the read passes back.
 */
#include "core/config_store.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <system_error>

#include "base/path_text.hpp"
#include "core/config_files.hpp"
#include "core/logging.hpp"
#include "model/json_text_reader.hpp"
#include "platform/data_protection.hpp"
#include "platform/file_owner.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"
#include "platform/temporary_files.hpp"

namespace tessary::core {

namespace {

// Has a side effect: the folder is created even when the caller means to read or delete.
Result<std::filesystem::path> config_file(std::string_view name) {
  return TRY(config_dir()) / base::path_from_utf8(name);
}

// The name must be the one write_config_text gave to protect_for_user, so a protected file can't
// simply be renamed. Bytes without the prefix come back unchanged.
Result<std::string> unprotect(std::string_view name, std::string bytes) {
  if (!std::string_view(bytes).starts_with(kProtectedFileMagic)) return bytes;
  return platform::unprotect_for_user(std::string_view(bytes).substr(kProtectedFileMagic.size()), name);
}

}  // namespace

// With neither base folder known, the result is a relative path, which follows the working folder.
std::filesystem::path config_dir_path() {
  const auto folders = platform::known_folders();
  auto base = folders->user_profile();
  if (!base) base = folders->roaming_app_data();
  return base ? *base / kConfigDirName : std::filesystem::path(kConfigDirName);
}

Result<std::filesystem::path> config_dir() {
  auto dir = config_dir_path();
  TRY(with_context(platform::create_private_dirs(dir), "failed to create config dir"));
  return dir;
}

Result<std::optional<std::string>> set_aside_foreign_file(const std::filesystem::path& path) {
  const auto owners = platform::file_owners();
  auto entry = owners->entry(path);
  if (!entry || !*entry) return std::optional<std::string>();
  const std::uint32_t user = owners->current_user();
  std::string reason;
  // Ownership is tested first, for links and folders too. The name count is tested for files
  // alone, since a folder can normally have several links on Unix.
  if ((*entry)->owner != user) {
    reason = fmt::format("it belongs to user {}, not to {}", (*entry)->owner, user);
  } else if (!(*entry)->is_link && !(*entry)->is_folder && (*entry)->names > 1) {
    reason = fmt::format("it has {} names", (*entry)->names);
  } else {
    return std::optional<std::string>();
  }
  // Tells apart files moved within the same second by this process; the pid does so between
  // processes. For example, "session.json" becomes "session.json.foreign-1700000000-4242-0".
  static std::atomic<unsigned> counter{0};
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::filesystem::path aside = path;
  aside += base::path_from_utf8(
      fmt::format(".foreign-{}-{}-{}", seconds, platform::current_process_id(), counter.fetch_add(1)));
  std::error_code ec;
  // The new name is in the same folder, so this moves the entry without copying any content.
  std::filesystem::rename(path, aside, ec);
  if (ec) {
    return fail(fmt::format("failed to move {} aside ({})", base::utf8_of(path), reason),
                Error::system(ec.message(), ec.value()));
  }
  return std::optional<std::string>(std::move(reason));
}

Status set_aside_foreign_config_file(std::string_view name) {
  const auto path = TRY(config_file(name));
  const auto reason = TRY(set_aside_foreign_file(path));
  if (reason) log_line_owned(fmt::format("[launcher.config] moved {} aside: {}", base::utf8_of(path), *reason));
  return {};
}

Result<std::optional<std::string>> read_config_text(std::string_view name, FileForm form) {
  const auto path = TRY(config_file(name));
  // Must come before the presence check, so that a file just moved aside reads as missing.
  TRY(set_aside_foreign_config_file(name));
  if (!platform::path_present(path)) return std::optional<std::string>();
  std::string bytes = TRY(platform::read_private_file(path));
  if (form == FileForm::Protected) bytes = TRY(unprotect(name, std::move(bytes)));
  // Checked after unprotecting, because sealed bytes need not be UTF-8.
  if (!json::is_valid_utf8(bytes)) return fail("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(bytes));
}

Status write_config_text(std::string_view name, std::string_view text, FileForm form) {
  const auto path = TRY(config_file(name));
  if (form == FileForm::Plain) return platform::write_file_atomically(path, text);
  // A failure here returns before any write, so the existing file stays as it was.
  const std::string sealed = TRY(platform::protect_for_user(text, name));
  return platform::write_file_atomically(path, std::string(kProtectedFileMagic) + sealed);
}

Status remove_config_file(std::string_view name) {
  const auto path = TRY(config_file(name));
  if (!platform::path_present(path)) return {};
  return platform::remove_file(path);
}

Status remove_dead_temporaries(std::span<const std::string_view> names) {
  const auto dir = TRY(config_dir());
  const long own = platform::current_process_id();
  Status first = {};
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto temp = platform::parse_temporary_file_name(base::utf8_of(it->path().filename()));
    if (!temp || (!names.empty() && std::find(names.begin(), names.end(), temp->target_name) == names.end())) continue;
    // Another process that still runs may be about to rename its temporary file into place.
    if (temp->pid != own && platform::process_exists(temp->pid)) continue;
    // A failure doesn't stop the loop; `first` is replaced only while it still holds success.
    if (auto removed = platform::remove_file(it->path()); !removed && first) first = std::move(removed);
  }
  // An error in listing the folder ends the loop early and is reported unless a removal failed
  // before it.
  if (ec && first) first = std::unexpected(Error::system(ec.message(), ec.value()));
  return first;
}

}  // namespace tessary::core
