#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.hpp"
#include "platform/child_process.hpp"

namespace tessary::platform::windows_io {

// The command that runs a downloaded Windows installer in its passive mode,
// which shows its progress and asks nothing: "msiexec.exe /i {installer}
// /passive /norestart" for an "msi" bundle, "{installer} /S" for an "nsis"
// one (the only unattended mode that every NSIS installer knows). The
// installer must be an existing regular file whose name ends in ".msi" or
// ".exe" as its kind wants; any other kind, or a file that does not fit it,
// fails with "the installer {path} is not a {kind} bundle".
Result<ProcessCommand> installer_command(const std::filesystem::path& installer, std::string_view bundle_type);

// Starts that command on its own, through the shell (which asks for consent
// when the installer wants an administrator), so that it outlives the
// launcher, which then ends (exit_process) for the installer to replace its
// files.
Status start_installer(const std::filesystem::path& installer, std::string_view bundle_type);

}  // namespace tessary::platform::windows_io
