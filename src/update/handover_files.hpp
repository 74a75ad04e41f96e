#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tessary::update {

// The files that a hand-over of the AppImage `{name}` keeps beside it, each
// named for the process of the old launcher that hands over:
//   .{name}.{pid}-{n}.new    the new launcher while it is written (platform::FileReplacement)
//   .{name}.{pid}.previous   the old launcher, a second name of its file, kept
//                            until the new launcher confirmed its start
//   .{name}.{pid}.confirmed  the new launcher's confirmation of a healthy start
// and the one notice `.{name}.restored` that the old launcher was put back,
// which the next start tells the player.
enum class HandoverFileKind { New, Previous, Confirmed };

struct HandoverFile {
  HandoverFileKind kind = HandoverFileKind::New;
  long pid = 0;

  bool operator==(const HandoverFile&) const = default;
};

std::filesystem::path previous_launcher_path(const std::filesystem::path& appimage, long pid);
std::filesystem::path start_confirmation_path(const std::filesystem::path& appimage, long pid);
std::filesystem::path restored_notice_path(const std::filesystem::path& appimage);

// What a file beside the AppImage named `appimage_name` is of a hand-over;
// none for any other name (the notice included).
std::optional<HandoverFile> parse_handover_file(std::string_view appimage_name, std::string_view file_name);

}  // namespace tessary::update
