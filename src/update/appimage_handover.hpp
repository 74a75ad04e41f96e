#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "base/error.hpp"
#include "platform/read_only_file.hpp"

namespace tessary::update {

// The AppImage the launcher runs from: $APPIMAGE of the environment it was
// started with (a `.env` file cannot name another file), an absolute path of a
// regular file. Fails with "invalid updater binary format: ..." otherwise.
Result<std::filesystem::path> running_appimage();

// Replaces the AppImage with the artifact's bytes, read again from the start
// of the same open file (they must hash to `verified_sha256`, the digest of
// the bytes whose signature held), starts the new launcher and ends this
// process with exit code 0. An artifact that is not an x86-64 AppImage
// (check_appimage_format) is refused before anything is touched. The old file
// stays beside the AppImage as a second name (".{name}.previous") until the
// new launcher has started; when it cannot start, the old file is put back
// under its name, bytes and mode as they were. `before_start` runs between
// the replacement and the start. Only one hand-over runs at a time: a second
// caller fails with "update install already in progress". Returns only on
// failure, with the AppImage as it was.
Status hand_over_appimage(const std::filesystem::path& appimage, platform::ReadOnlyFile& artifact,
                          const std::string& verified_sha256, std::mutex& install_lock,
                          const std::function<void()>& before_start);

}  // namespace tessary::update
