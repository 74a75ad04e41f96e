#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "core/target_platform.hpp"
#include "platform/child_process.hpp"
#include "platform/read_only_file.hpp"

namespace tessary::update {

// Whether a build of this installer kind installs its updates itself on the
// platform: an AppImage on Linux, an MSI or NSIS installer on Windows. Every
// other kind is updated by whatever installed it.
bool installs_itself(std::string_view bundle_type, const core::LaunchPlatform& platform = core::kThisPlatform);

// Whether the kind is one of the Windows installers ("msi", "nsis").
bool is_windows_installer(std::string_view bundle_type);

// The name the verified installer gets in the download folder, so that the
// system runs it by its kind: "tessary-update.msi" or "tessary-update-setup.exe".
std::string_view windows_installer_file_name(std::string_view bundle_type);

// The installer run in passive mode, without asking and without restarting
// the machine: `msiexec.exe /i {installer} /passive /norestart` for an MSI
// package; the NSIS installer itself with `/S` (the one mode without
// questions that every NSIS installer knows).
platform::ProcessCommand windows_installer_command(std::string_view bundle_type,
                                                   const std::filesystem::path& installer);

// Whether the artifact is an installer of that kind: an MSI package is a
// compound file (its eight-byte mark), an NSIS installer a Windows program
// ("MZ"). Reads at offset 0 without moving the file's position. Fails with
// "invalid updater binary format: ..." and the reason.
Status check_windows_installer_format(std::string_view bundle_type, const platform::ReadOnlyFile& file);

// Copies the verified artifact, read again from the start of the same open
// file (it must hash to `verified_sha256`), into `folder` under
// windows_installer_file_name, holds the copy open so that no one can write,
// rename or delete it (platform::ReadOnlyFile::open_held) and checks it
// against the digest again, starts windows_installer_command on its own
// (platform::start_installer), writes the installer's process id into the
// folder (kInstallerProcessFile) and ends this process with exit code 0,
// leaving the folder to the installer (a later start removes it once this
// launcher and the installer have ended). An artifact that is not of the
// build's kind is refused before anything is written. Only one hand-over runs
// at a time: a second caller fails with "update install already in
// progress". Returns only on failure, with the copy removed.
Status hand_over_windows_installer(std::string_view bundle_type, platform::ReadOnlyFile& artifact,
                                   const std::string& verified_sha256, const std::filesystem::path& folder,
                                   std::mutex& install_lock);

}  // namespace tessary::update
