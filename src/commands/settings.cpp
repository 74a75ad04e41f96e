#include "base/text_trim.hpp"
#include "base/utf8_lossy.hpp"
#include "commands/commands.hpp"
#include "model/settings_record.hpp"
#include "platform/system_memory.hpp"

namespace tessary::commands {

namespace {

constexpr std::uint64_t kMinReportedMemoryMb = 2048;
constexpr std::uint64_t kOneGib = 1073741824;

}  // namespace

// The system's total counts as bytes above 1 GiB and as KiB up to it.
std::uint64_t memory_mb_from_total(std::optional<std::uint64_t> total) {
  if (!total) return kMinReportedMemoryMb;
  const std::uint64_t mb = *total > kOneGib ? *total >> 20 : *total >> 10;
  return mb < kMinReportedMemoryMb ? kMinReportedMemoryMb : mb;
}

CommandResult load_settings(CommandContext& c) { return json::to_compact_text(TRY(c.services.settings.load())); }

CommandResult save_settings(CommandContext& c) {
  auto settings = TRY(arg<model::LauncherSettings>(c, "settings", core::SettingsStore::per_key_defaults()));
  TRY(c.services.settings.save(std::move(settings), c.call_order));
  return unit_result();
}

CommandResult get_system_memory_mb(CommandContext&) {
  return std::to_string(memory_mb_from_total(platform::total_physical_memory()));
}

CommandResult pick_game_directory(CommandContext& c) {
  auto current = TRY(model::decode_optional_arg<std::string>(c.name, c.args, "current"));
  std::optional<std::string> start;
  if (current && !base::trim_unicode(*current).empty()) start = std::move(current);
  const auto chosen = TRY(c.app.platform_services().pick_folder(start));
  if (!chosen) return unit_result();
  // The answer is JSON text: a folder name that is not UTF-8 is given with
  // U+FFFD in place of its bad bytes, as the default folder is.
  std::string out;
  json::write_escaped_string(out, base::utf8_lossy(*chosen));
  return out;
}

}  // namespace tessary::commands
