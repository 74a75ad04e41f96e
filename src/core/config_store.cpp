#include "core/config_store.hpp"

#include "model/json_text_reader.hpp"
#include "platform/data_protection.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"

namespace tessary::core {

namespace {

constexpr std::string_view kConfigDirName = ".tessary_launcher";

Result<std::filesystem::path> config_file(std::string_view name) {
  auto dir = config_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  return *dir / name;
}

bool status_readable(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && status.type() != std::filesystem::file_type::not_found;
}

Result<std::string> unprotect(std::string_view name, std::string bytes) {
  if (!std::string_view(bytes).starts_with(kProtectedFileMagic)) return bytes;
  return platform::unprotect_for_user(std::string_view(bytes).substr(kProtectedFileMagic.size()), name);
}

}  // namespace

Result<std::filesystem::path> config_dir() {
  const auto folders = platform::known_folders();
  auto base = folders->user_profile();
  if (!base) base = folders->roaming_app_data();
  auto dir = base ? *base / kConfigDirName : std::filesystem::path(kConfigDirName);
  if (auto st = platform::create_private_dirs(dir); !st)
    return std::unexpected(std::move(st.error()).wrap("failed to create config dir"));
  return dir;
}

Result<std::optional<std::string>> read_config_text(std::string_view name, FileForm form) {
  auto path = config_file(name);
  if (!path) return std::unexpected(std::move(path.error()));
  if (!status_readable(*path)) return std::optional<std::string>();
  auto bytes = platform::read_private_file(*path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (form == FileForm::Protected) {
    bytes = unprotect(name, std::move(*bytes));
    if (!bytes) return std::unexpected(std::move(bytes.error()));
  }
  if (!json::is_valid_utf8(*bytes)) return std::unexpected(Error("stream did not contain valid UTF-8"));
  return std::optional<std::string>(std::move(*bytes));
}

Status write_config_text(std::string_view name, std::string_view text, FileForm form) {
  auto path = config_file(name);
  if (!path) return std::unexpected(std::move(path.error()));
  if (form == FileForm::Plain) return platform::write_file_atomically(*path, text);
  auto sealed = platform::protect_for_user(text, name);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  return platform::write_file_atomically(*path, std::string(kProtectedFileMagic) + *sealed);
}

Status remove_config_file(std::string_view name) {
  auto path = config_file(name);
  if (!path) return std::unexpected(std::move(path.error()));
  if (!status_readable(*path)) return {};
  return platform::remove_file(*path);
}

}  // namespace tessary::core
