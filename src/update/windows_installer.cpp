#include "update/windows_installer.hpp"

#include <fmt/core.h>

#include <array>
#include <optional>
#include <system_error>

#include "base/path_text.hpp"
#include "base/sha256.hpp"
#include "core/logging.hpp"
#include "platform/files.hpp"
#include "platform/installer_start.hpp"
#include "platform/new_file.hpp"
#include "platform/process_exit.hpp"
#include "update/leftover_downloads.hpp"

namespace tessary::update {

namespace {

// The first bytes of a compound file, the container of an MSI package.
constexpr std::array<unsigned char, 8> kCompoundFileMark{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Whether the file from its start hashes to the verified digest.
Status check_verified(platform::ReadOnlyFile& file, const std::string& verified_sha256) {
  base::Sha256 sha;
  auto read = platform::read_chunks(file, [&sha](std::string_view piece) -> Status {
    sha.update(piece);
    return {};
  });
  if (!read) return fail("failed to read the update installer", std::move(read.error()));
  if (sha.finish_hex_lower() != verified_sha256) {
    return fail("the update changed after its minisign signature was verified");
  }
  return {};
}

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
  const auto removed = [&installer](Error error) -> Status {
    std::error_code ignored;
    std::filesystem::remove(installer, ignored);
    return std::unexpected(std::move(error));
  };
  // Held until the process ends: from here no one writes, renames or deletes
  // the copy, and what it holds now is what was verified, so that the
  // installer the system starts by its name is the verified one.
  std::optional<platform::ReadOnlyFile> held;
  if (auto opened = platform::ReadOnlyFile::open_held(installer); opened) {
    held = std::move(*opened);
  } else {
    return removed(Error(fmt::format("failed to hold {}", base::utf8_of(installer)), std::move(opened.error())));
  }
  if (auto unchanged = check_verified(*held, verified_sha256); !unchanged) {
    held.reset();
    return removed(std::move(unchanged.error()));
  }
  const platform::ProcessCommand command = windows_installer_command(bundle_type, installer);
  auto started = platform::start_installer(command);
  if (!started) {
    held.reset();
    return removed(Error(fmt::format("the update installer {} could not be started", base::utf8_of(installer)),
                         std::move(started.error())));
  }
  // The folder stays while the installer runs, also once this launcher has
  // ended (leftover_downloads.hpp).
  if (*started) {
    const auto mark = folder / kInstallerProcessFile;
    if (auto marked = platform::write_file_atomically(mark, fmt::format("{}\n", **started)); !marked) {
      core::log_line(fmt::format("[updater] failed to write {}: {}", base::utf8_of(mark), marked.error().chain()));
    }
  }
  core::log_line(fmt::format("[updater] started the update installer {}{}; exiting", base::utf8_of(installer),
                             *started ? fmt::format(" (process {})", **started) : std::string()));
  platform::exit_process(0);
}

}  // namespace tessary::update
