#include "update/appimage_handover.hpp"

#include <fmt/core.h>

#include <system_error>
#include <thread>
#include <utility>

#include "base/path_text.hpp"
#include "base/sha256.hpp"
#include "core/logging.hpp"
#include "platform/child_process.hpp"
#include "platform/file_replacement.hpp"
#include "platform/os_error.hpp"
#include "platform/process_exit.hpp"
#include "platform/startup_environment.hpp"
#include "platform/temporary_files.hpp"
#include "update/appimage_format.hpp"
#include "update/handover_files.hpp"
#include "update/restored_launcher.hpp"

namespace tessary::update {

namespace {

// How often the wait looks for the confirmation and the new launcher's end.
constexpr auto kConfirmationPoll = std::chrono::milliseconds(20);
// How long a new launcher that did not confirm gets to end once asked to
// (it is killed after 2 s).
constexpr auto kUnconfirmedEnd = std::chrono::seconds(5);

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

// The old launcher kept beside the AppImage, as a second name of the same
// file, until the new one has confirmed its start: put back when it does not.
class KeptLauncher {
 public:
  static Result<KeptLauncher> keep(const std::filesystem::path& appimage) {
    KeptLauncher kept(appimage, previous_launcher_path(appimage, platform::current_process_id()));
    std::error_code ec;
    // One left by an earlier process of this id.
    std::filesystem::remove(kept.link_, ec);
    std::filesystem::create_hard_link(appimage, kept.link_, ec);
    if (ec) {
      kept.link_.clear();
      return fail(fmt::format("failed to keep the old launcher at {}", base::utf8_of(appimage)),
                  platform::os_error(ec.value()));
    }
    return kept;
  }

  KeptLauncher(KeptLauncher&& other) noexcept
      : appimage_(std::move(other.appimage_)), link_(std::exchange(other.link_, {})) {}
  KeptLauncher& operator=(KeptLauncher&&) = delete;
  ~KeptLauncher() { drop(); }

  // The old launcher back at its name, bytes and mode as they were.
  Status put_back() {
    std::error_code ec;
    std::filesystem::rename(link_, appimage_, ec);
    if (ec) {
      return fail(fmt::format("failed to put the old launcher back at {}", base::utf8_of(appimage_)),
                  platform::os_error(ec.value()));
    }
    link_.clear();
    return {};
  }

  // The second name removed; the old launcher goes when nothing else holds it.
  void drop() noexcept {
    if (link_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(link_, ignored);
    link_.clear();
  }

 private:
  KeptLauncher(std::filesystem::path appimage, std::filesystem::path link)
      : appimage_(std::move(appimage)), link_(std::move(link)) {}
  std::filesystem::path appimage_;
  std::filesystem::path link_;
};

enum class StartWord { Confirmed, Ended, None };

bool present(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Waits for the confirmation, the new launcher's end or the end of the wait,
// whichever comes first; a confirmation written just before the end counts.
StartWord wait_for_confirmation(platform::ChildProcess& started, const std::filesystem::path& confirmation,
                                std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (present(confirmation)) return StartWord::Confirmed;
    if (started.has_exited().value_or(false)) return present(confirmation) ? StartWord::Confirmed : StartWord::Ended;
    if (std::chrono::steady_clock::now() >= deadline) {
      return present(confirmation) ? StartWord::Confirmed : StartWord::None;
    }
    std::this_thread::sleep_for(kConfirmationPoll);
  }
}

// Ends a new launcher that did not confirm, so that the old one is alone
// when it starts again.
void end_unconfirmed(platform::ChildProcess& started) {
  if (auto asked = started.terminate(); !asked) return;
  const auto deadline = std::chrono::steady_clock::now() + kUnconfirmedEnd;
  while (!started.has_exited().value_or(true) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kConfirmationPoll);
  }
}

std::string seconds_text(std::chrono::milliseconds wait) {
  return wait.count() % 1000 == 0 ? fmt::format("{} s", wait.count() / 1000) : fmt::format("{} ms", wait.count());
}

}  // namespace

Result<std::filesystem::path> running_appimage() {
  const auto named = platform::get_startup_env("APPIMAGE");
  if (!named || named->empty())
    return fail("invalid updater binary format: the launcher was not started as an AppImage");
  std::filesystem::path path = base::path_from_utf8(*named);
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (!path.is_absolute() || ec || !std::filesystem::is_regular_file(status)) {
    return fail(fmt::format("invalid updater binary format: APPIMAGE `{}` is not an AppImage file", *named));
  }
  return path;
}

Status hand_over_appimage(const std::filesystem::path& appimage, platform::ReadOnlyFile& artifact,
                          const std::string& verified_sha256, std::mutex& install_lock, const HandoverSteps& steps) {
  // Held until the process ends; released only when the hand-over failed.
  std::unique_lock lock(install_lock, std::try_to_lock);
  if (!lock.owns_lock()) return fail("update install already in progress");
  // Nothing is touched for an update that this machine could not run.
  TRY(check_appimage_format(artifact));
  KeptLauncher kept = TRY(KeptLauncher::keep(appimage));
  auto replacement = platform::FileReplacement::begin(appimage);
  if (!replacement) {
    return fail(fmt::format("failed to prepare the replacement of {}", base::utf8_of(appimage)),
                std::move(replacement.error()));
  }
  TRY(copy_verified(artifact, *replacement, verified_sha256));
  if (auto committed = replacement->commit(); !committed) {
    return fail(fmt::format("failed to replace {}", base::utf8_of(appimage)), std::move(committed.error()));
  }
  core::log_line(fmt::format("[updater] installed the new launcher at {}", base::utf8_of(appimage)));
  const auto confirmation = start_confirmation_path(appimage, platform::current_process_id());
  std::error_code ignored;
  // One left by an earlier process of this id.
  std::filesystem::remove(confirmation, ignored);
  const auto went_on = [&steps] {
    if (steps.after_failed_start) steps.after_failed_start();
  };
  if (steps.before_start) steps.before_start();
  auto started = platform::spawn_detached(platform::ProcessCommand{base::utf8_of(appimage), {}});
  if (!started) {
    const std::string failed = fmt::format("the new launcher at {} could not be started", base::utf8_of(appimage));
    went_on();
    if (auto restored = kept.put_back(); !restored) {
      return fail(fmt::format("{} ({}), and the old one could not be put back", failed, started.error().chain()),
                  std::move(restored.error()));
    }
    core::log_line(fmt::format("[updater] put the old launcher back at {}", base::utf8_of(appimage)));
    return fail(fmt::format("{}, so the old one was put back", failed), std::move(started.error()));
  }
  core::log_line(fmt::format("[updater] started the new launcher; waiting up to {} for it to confirm its start",
                             seconds_text(steps.start_wait)));
  const StartWord word = wait_for_confirmation(**started, confirmation, steps.start_wait);
  if (word == StartWord::Confirmed) {
    kept.drop();
    std::filesystem::remove(confirmation, ignored);
    core::log_line("[updater] the new launcher confirmed its start; exiting");
    platform::exit_process(0);
  }
  const std::string reason =
      word == StartWord::Ended
          ? std::string("the new launcher ended before it confirmed its start")
          : fmt::format("the new launcher did not confirm its start within {}", seconds_text(steps.start_wait));
  core::log_line(fmt::format("[updater] {}; putting the old launcher back", reason));
  if (word == StartWord::None) end_unconfirmed(**started);
  if (auto restored = kept.put_back(); !restored) {
    went_on();
    return fail(fmt::format("{}, and the old launcher could not be put back", reason), std::move(restored.error()));
  }
  // One that came too late.
  std::filesystem::remove(confirmation, ignored);
  core::log_line(fmt::format("[updater] put the old launcher back at {}, starting it again", base::utf8_of(appimage)));
  if (auto restarted = start_restored_launcher(appimage, reason); !restarted) {
    went_on();
    return fail(fmt::format("{}, so the old launcher was put back", reason), std::move(restarted.error()));
  }
  core::log_line("[updater] started the old launcher again; exiting");
  platform::exit_process(0);
}

}  // namespace tessary::update
