/*
 * Passes a reason from one launcher process to the next through a small file beside the AppImage.
 * One side writes it and starts the restored launcher; the other reads, removes and logs it, so
 * that each notice is told once.
 */
#include "update/restored_launcher.hpp"

#include <fmt/core.h>

#include <system_error>

#include "base/path_text.hpp"
#include "base/utf8_lossy.hpp"
#include "core/logging.hpp"
#include "platform/child_process.hpp"
#include "platform/files.hpp"
#include "update/handover_files.hpp"

namespace tessary::update {

namespace {

// No reason is longer; a longer notice is cut here.
constexpr std::size_t kMaxReasonBytes = 1024;

}  // namespace

Status start_restored_launcher(const std::filesystem::path& appimage, std::string_view reason) {
  const auto notice = restored_notice_path(appimage);
  // Written before the start, since the new process may look for it at once.
  if (auto written = platform::write_file_atomically(notice, reason); !written) {
    core::log_line(
        fmt::format("[updater] failed to leave the notice {}: {}", base::utf8_of(notice), written.error().chain()));
  }
  auto started = platform::spawn_detached(platform::ProcessCommand{base::utf8_of(appimage), {}});
  if (!started) {
    // With no launcher started the notice would mislead a later start. A failed removal is
    // ignored, so that the start's own error is reported.
    std::error_code ignored;
    std::filesystem::remove(notice, ignored);
    return fail(fmt::format("the old launcher at {} could not be started again", base::utf8_of(appimage)),
                std::move(started.error()));
  }
  return {};
}

std::optional<std::string> take_restored_notice(const std::filesystem::path& appimage) {
  const auto notice = restored_notice_path(appimage);
  std::error_code ec;
  // symlink_status looks at the link itself, so even a dangling link counts as a notice and gets
  // removed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(notice, ec))) return std::nullopt;
  auto read = platform::read_private_file(notice);
  // Removed even after a failed read, or an unreadable notice would come back at every start.
  std::filesystem::remove(notice, ec);
  std::string reason = read ? std::move(*read) : fmt::format("the notice could not be read: {}", read.error().chain());
  // The cut at byte 1024 can split a multi-byte character, hence the lossy conversion.
  if (reason.size() > kMaxReasonBytes) reason = base::utf8_lossy(std::string_view(reason).substr(0, kMaxReasonBytes));
  core::log_line(fmt::format("[updater] {}: {}", kRestoredNotice, reason));
  return reason;
}

}  // namespace tessary::update
