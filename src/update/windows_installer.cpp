#include "update/windows_installer.hpp"

#include <fmt/format.h>

#include <array>

#include "base/path_text.hpp"
#include "base/sha256.hpp"
#include "core/logging.hpp"
#include "platform/installer_start.hpp"
#include "platform/new_file.hpp"
#include "platform/process_exit.hpp"

namespace tessary::update {

namespace {

// The first bytes of a compound file, the container of an MSI package.
constexpr std::array<unsigned char, 8> kCompoundFileMark{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

Status copy_verified(platform::ReadOnlyFile& artifact, platform::NewFile& copy, const std::string& verified_sha256) {
  if (auto rewound = artifact.rewind(); !rewound) {
    return fail("failed to read the verified update", std::move(rewound.error()));
  }
  base::Sha256 sha;
  auto copied = platform::read_chunks(artifact, [&](std::string_view piece) -> Status {
    sha.update(piece);
    if (auto written = copy.write(piece); !written) {
      return fail("failed to write the update installer", std::move(written.error()));
    }
    return {};
  });
  if (!copied) return fail("failed to copy the verified update", std::move(copied.error()));
  if (sha.finish_hex_lower() != verified_sha256) {
    return fail("the update changed after its minisign signature was verified");
  }
  return {};
}

}  // namespace

bool is_windows_installer(std::string_view bundle_type) { return bundle_type == "msi" || bundle_type == "nsis"; }

bool installs_itself(std::string_view bundle_type, const core::LaunchPlatform& platform) {
  if (platform.update_target == core::kWindowsX64.update_target) return is_windows_installer(bundle_type);
  return bundle_type == "appimage";
}

std::string_view windows_installer_file_name(std::string_view bundle_type) {
  return bundle_type == "msi" ? "tessary-update.msi" : "tessary-update-setup.exe";
}

platform::ProcessCommand windows_installer_command(std::string_view bundle_type,
                                                   const std::filesystem::path& installer) {
  if (bundle_type == "msi") return {"msiexec.exe", {"/i", base::utf8_of(installer), "/passive", "/norestart"}};
  return {base::utf8_of(installer), {"/S"}};
}

Status check_windows_installer_format(std::string_view bundle_type, const platform::ReadOnlyFile& file) {
  std::array<char, kCompoundFileMark.size()> head{};
  auto read = file.read_at(0, head);
  if (!read) return fail("failed to read the update's header", std::move(read.error()));
  const auto byte = [&head](std::size_t at) { return static_cast<unsigned char>(head[at]); };
  if (bundle_type == "msi") {
    bool marked = *read == head.size();
    for (std::size_t i = 0; marked && i < head.size(); ++i) marked = byte(i) == kCompoundFileMark[i];
    if (!marked) return fail("invalid updater binary format: the update is not an MSI package");
    return {};
  }
  if (bundle_type == "nsis") {
    if (*read < 2 || head[0] != 'M' || head[1] != 'Z') {
      return fail("invalid updater binary format: the update is not a Windows installer program");
    }
    return {};
  }
  return fail(fmt::format("invalid updater binary format: a `{}` build cannot install updates itself", bundle_type));
}

Status hand_over_windows_installer(std::string_view bundle_type, platform::ReadOnlyFile& artifact,
                                   const std::string& verified_sha256, const std::filesystem::path& folder,
                                   std::mutex& install_lock) {
  // Held until the process ends; released only when the hand-over failed.
  std::unique_lock lock(install_lock, std::try_to_lock);
  if (!lock.owns_lock()) return fail("update install already in progress");
  TRY(check_windows_installer_format(bundle_type, artifact));
  const std::filesystem::path installer = folder / windows_installer_file_name(bundle_type);
  auto copy = platform::NewFile::create(installer);
  if (!copy) return fail(fmt::format("failed to create {}", base::utf8_of(installer)), std::move(copy.error()));
  TRY(copy_verified(artifact, *copy, verified_sha256));
  if (auto closed = copy->close(); !closed) {
    return fail(fmt::format("failed to write {}", base::utf8_of(installer)), std::move(closed.error()));
  }
  const platform::ProcessCommand command = windows_installer_command(bundle_type, installer);
  auto started = platform::start_installer(command);
  if (!started) {
    std::error_code ignored;
    std::filesystem::remove(installer, ignored);
    return fail(fmt::format("the update installer {} could not be started", base::utf8_of(installer)),
                std::move(started.error()));
  }
  core::log_line(fmt::format("[updater] started the update installer {}; exiting", base::utf8_of(installer)));
  platform::exit_process(0);
}

}  // namespace tessary::update
