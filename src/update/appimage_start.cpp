/*
 * Cleans up or undoes replacements of the AppImage that other processes began, and signals a good
 * start to one that still waits. Both entry points scan the AppImage's directory and group the
 * files by the process id in their names; settling takes those of ended processes, confirming
 * those of running ones. What one process tells another lies in which files exist, so the order in
 * which they are removed matters.
 */
#include "update/appimage_start.hpp"

#include <fmt/core.h>

#include <map>
#include <system_error>
#include <vector>

#include "base/path_text.hpp"
#include "core/logging.hpp"
#include "platform/files.hpp"
#include "platform/process_exit.hpp"
#include "platform/temporary_files.hpp"
#include "update/handover_files.hpp"
#include "update/restored_launcher.hpp"

namespace tessary::update {

namespace {

// The files of one process's hand-over found beside the AppImage.
struct FoundHandover {
  // Names of this kind carry a number after the process id, so one process can have several; the
  // other two kinds have one name per process.
  std::vector<std::filesystem::path> new_files;
  std::optional<std::filesystem::path> previous;
  std::optional<std::filesystem::path> confirmed;
};

// The hand-over files beside the AppImage, by process, of the processes for
// which `keep` holds.
template <class Keep>
std::map<long, FoundHandover> handover_files(const std::filesystem::path& appimage, Keep keep) {
  const std::string name = base::utf8_of(appimage.filename());
  std::map<long, FoundHandover> found;
  std::error_code ec;
  // An error in opening or reading the directory ends the scan without a report; what was found
  // until then is still returned, so the result may be empty.
  for (std::filesystem::directory_iterator it(appimage.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const auto file = parse_handover_file(name, base::utf8_of(it->path().filename()));
    if (!file || !keep(file->pid)) continue;
    FoundHandover& of = found[file->pid];
    switch (file->kind) {
      case HandoverFileKind::New:
        of.new_files.push_back(it->path());
        break;
      case HandoverFileKind::Previous:
        of.previous = it->path();
        break;
      case HandoverFileKind::Confirmed:
        of.confirmed = it->path();
        break;
    }
  }
  return found;
}

void remove_logged(const std::filesystem::path& path, std::string_view what) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec) {
    core::log_line(fmt::format("[updater] failed to remove {} {}: {}", what, base::utf8_of(path), ec.message()));
  } else {
    core::log_line(fmt::format("[updater] removed {} {}", what, base::utf8_of(path)));
  }
}

// Puts the old launcher of an unconfirmed hand-over back and starts it; ends
// the process when it could. Returns (having logged why) when it could not.
void restore_unconfirmed(const std::filesystem::path& appimage, const std::filesystem::path& previous, long pid) {
  const std::string reason = fmt::format(
      "the launcher that installed the update (process {}) ended before the new one confirmed its start", pid);
  std::error_code ec;
  // The rename puts the old file over the new one in one step and uses up the kept name. If it
  // fails, the kept file stays there for a later start to try again.
  std::filesystem::rename(previous, appimage, ec);
  if (ec) {
    core::log_line(fmt::format("[updater] {}; failed to put the old launcher {} back at {}: {}", reason,
                               base::utf8_of(previous), base::utf8_of(appimage), ec.message()));
    return;
  }
  core::log_line(
      fmt::format("[updater] {}; put the old launcher back at {}, starting it again", reason, base::utf8_of(appimage)));
  if (auto started = start_restored_launcher(appimage, reason); !started) {
    core::log_line(fmt::format("[updater] {}", started.error().chain()));
    return;
  }
  core::log_line("[updater] started the old launcher again; exiting");
  platform::exit_process(0);
}

}  // namespace

std::optional<std::string> settle_earlier_handovers(const std::filesystem::path& appimage) {
  const long self = platform::current_process_id();
  const auto ended = [self](long pid) { return pid != self && !platform::process_exists(pid); };
  for (auto& [pid, found] : handover_files(appimage, ended)) {
    for (const auto& file : found.new_files) remove_logged(file, "the unfinished new launcher");
    if (found.previous) {
      std::error_code ec;
      // Compares the identity of the files, not their contents: the kept name is a hard link, so
      // both are one file until a replacement takes the AppImage's name.
      const bool same = std::filesystem::equivalent(*found.previous, appimage, ec);
      if (ec) {
        // Without an AppImage to compare with, the kept launcher may be the only one.
        core::log_line(fmt::format("[updater] kept {}: it cannot be compared with {}: {}",
                                   base::utf8_of(*found.previous), base::utf8_of(appimage), ec.message()));
        // Skips the confirmation's removal as well, so that a later start can still tell that this
        // hand-over was confirmed.
        continue;
      }
      if (!same && !found.confirmed) {
        restore_unconfirmed(appimage, *found.previous, pid);
      } else {
        remove_logged(*found.previous, "the old launcher kept by a finished hand-over");
      }
    }
    // The confirmation goes after the old launcher. Were it removed first and the process ended in
    // between, the next start would find a kept launcher without a confirmation and put it back
    // over a confirmed one.
    if (found.confirmed) remove_logged(*found.confirmed, "the start confirmation");
  }
  return take_restored_notice(appimage);
}

void confirm_start(const std::filesystem::path& appimage) {
  const long self = platform::current_process_id();
  const auto running = [self](long pid) { return pid != self && platform::process_exists(pid); };
  for (const auto& [pid, found] : handover_files(appimage, running)) {
    // Without a kept launcher under its id, the running process has no hand-over to confirm.
    if (!found.previous) continue;
    const auto confirmation = start_confirmation_path(appimage, pid);
    // The waiting launcher tests only whether this file exists and does not read its text.
    if (auto made = platform::create_private_file(confirmation, "confirmed\n"); !made) {
      core::log_line(fmt::format("[updater] failed to confirm the start to the hand-over of process {}: {}", pid,
                                 made.error().chain()));
      continue;
    }
    core::log_line(fmt::format("[updater] confirmed the start to the hand-over of process {}", pid));
  }
}

}  // namespace tessary::update
