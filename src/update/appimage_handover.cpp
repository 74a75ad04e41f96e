#include "update/appimage_handover.hpp"

#include <fmt/format.h>

#include "base/sha256.hpp"
#include "core/logging.hpp"
#include "platform/child_process.hpp"
#include "platform/file_replacement.hpp"
#include "platform/process_exit.hpp"
#include "platform/startup_environment.hpp"

namespace tessary::update {

namespace {

Status copy_verified(platform::ReadOnlyFile& artifact, platform::FileReplacement& replacement,
                     const std::string& verified_sha256) {
  if (auto rewound = artifact.rewind(); !rewound) {
    return fail("failed to read the verified update", std::move(rewound.error()));
  }
  base::Sha256 sha;
  auto copied = platform::read_chunks(artifact, [&](std::string_view piece) -> Status {
    sha.update(piece);
    if (auto written = replacement.write(piece); !written) {
      return fail("failed to write the new launcher", std::move(written.error()));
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

Result<std::filesystem::path> running_appimage() {
  const auto named = platform::get_startup_env("APPIMAGE");
  if (!named || named->empty())
    return fail("invalid updater binary format: the launcher was not started as an AppImage");
  std::filesystem::path path(*named);
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (!path.is_absolute() || ec || !std::filesystem::is_regular_file(status)) {
    return fail(fmt::format("invalid updater binary format: APPIMAGE `{}` is not an AppImage file", *named));
  }
  return path;
}

Status hand_over_appimage(const std::filesystem::path& appimage, platform::ReadOnlyFile& artifact,
                          const std::string& verified_sha256, std::mutex& install_lock,
                          const std::function<void()>& before_start) {
  // Held until the process ends; released only when the hand-over failed.
  std::unique_lock lock(install_lock, std::try_to_lock);
  if (!lock.owns_lock()) return fail("update install already in progress");
  auto replacement = platform::FileReplacement::begin(appimage);
  if (!replacement) {
    return fail(fmt::format("failed to prepare the replacement of {}", appimage.string()),
                std::move(replacement.error()));
  }
  TRY(copy_verified(artifact, *replacement, verified_sha256));
  if (auto committed = replacement->commit(); !committed) {
    return fail(fmt::format("failed to replace {}", appimage.string()), std::move(committed.error()));
  }
  core::log_line(fmt::format("[updater] installed the new launcher at {}", appimage.string()));
  if (before_start) before_start();
  auto started = platform::spawn_detached(platform::ProcessCommand{appimage.string(), {}});
  if (!started) {
    return fail(fmt::format("the new launcher at {} was installed but could not be started", appimage.string()),
                std::move(started.error()));
  }
  core::log_line("[updater] started the new launcher; exiting");
  platform::exit_process(0);
}

}  // namespace tessary::update
