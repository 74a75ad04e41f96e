#include <fmt/format.h>

#include "commands/commands.hpp"
#include "core/config_store.hpp"
#include "model/command_args.hpp"
#include "model/settings_record.hpp"
#include "platform/system_memory.hpp"
#include "base/text_trim.hpp"

namespace tessary::commands {

namespace {

constexpr std::string_view kSettingsFile = "settings.json";
constexpr std::uint64_t kMinReportedMemoryMb = 2048;  // MIN_REPORTED_MEMORY_MB
constexpr std::uint64_t kOneGib = 1073741824;

}  // namespace

// The system's total counts as bytes above 1 GiB and as KiB up to it.
std::uint64_t memory_mb_from_total(std::optional<std::uint64_t> total) {
  if (!total) return kMinReportedMemoryMb;
  const std::uint64_t mb = *total > kOneGib ? *total >> 20 : *total >> 10;
  return mb < kMinReportedMemoryMb ? kMinReportedMemoryMb : mb;
}

CommandResult load_settings(CommandContext& c) {
  auto stored = core::read_json_file<model::LauncherSettings>(kSettingsFile);
  if (!stored) return std::unexpected(std::move(stored.error()));
  model::LauncherSettings settings = stored->has_value() ? std::move(**stored) : model::default_launcher_settings();
  *c.services.settings_slot->lock() = settings;
  return json::to_compact_text(settings);
}

CommandResult save_settings(CommandContext& c) {
  auto settings = model::decode_arg<model::LauncherSettings>(c.name, c.args, "settings");
  if (!settings) return std::unexpected(std::move(settings.error()));
  if (auto written = core::write_json_file(kSettingsFile, *settings); !written) return std::unexpected(written.error());
  *c.services.settings_slot->lock() = std::move(*settings);
  return unit_result();
}

CommandResult get_system_memory_mb(CommandContext&) {
  return std::to_string(memory_mb_from_total(platform::total_physical_memory()));
}

CommandResult pick_game_directory(CommandContext& c) {
  auto current = model::decode_optional_arg<std::string>(c.name, c.args, "current");
  if (!current) return std::unexpected(std::move(current.error()));
  std::optional<std::string> start;
  if (*current && !base::trim_unicode(**current).empty()) start = std::move(*current);
  auto chosen = c.app.platform_services().pick_folder(start);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  if (!*chosen) return unit_result();
  std::string out;
  json::write_escaped_string(out, **chosen);
  return out;
}

}  // namespace tessary::commands
