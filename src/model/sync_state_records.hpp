#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest_text.hpp"
#include "base/error.hpp"
#include "model/json_record.hpp"

namespace tessary::model {

// Who owns a tracked file: the launcher (managed) or, once installed, the player (seed).
enum class SyncMode { Managed, Seed };

std::string_view sync_mode_text(SyncMode mode);

}  // namespace tessary::model

namespace tessary::model::json {

// Read as a string ("managed" or "seed") or as the one-member object form
// {"seed": null}; written as its text.
template <>
struct Kind<model::SyncMode> {
  static std::string expected() { return "enum SyncMode"; }
  static JsonStatus from_value(const Value& v, model::SyncMode& out);
  static JsonStatus from_text(TextReader& r, model::SyncMode& out);
  static void write(Writer& w, model::SyncMode v) { w.string_value(model::sync_mode_text(v)); }
  static Value to_value(model::SyncMode v) { return Value(model::sync_mode_text(v)); }
};

// A digest's text, read and written as a string.
template <>
struct Kind<base::DigestText> {
  static std::string expected() { return Kind<std::string>::expected(); }
  static JsonStatus from_value(const Value& v, base::DigestText& out);
  static JsonStatus from_text(TextReader& r, base::DigestText& out);
  static void write(Writer& w, const base::DigestText& v);
  static Value to_value(const base::DigestText& v) { return Value(v.str()); }
};

}  // namespace tessary::model::json

namespace tessary::model {

// One file that the launcher installed and keeps track of.
struct TrackedProfileFile {
  std::string scope;
  std::optional<std::string> root;
  SyncMode mode = SyncMode::Managed;
  std::string normalized_path;
  base::DigestText sha256;
  std::uint64_t size = 0;
  std::string source;

  bool operator==(const TrackedProfileFile&) const = default;
  static const json::RecordTable<TrackedProfileFile>& json_table();
  static constexpr unsigned json_ops = json::kFromText | json::kWritePretty;
};

inline constexpr std::uint32_t kProfileStateSchemaVersion = 2;

// The record of an assembly's last file sync (profile-state.json). A
// default-constructed record is the empty state.
struct ProfileSyncState {
  std::uint32_t schema_version = kProfileStateSchemaVersion;
  std::optional<std::string> applied_at;
  std::optional<std::string> assembly_manifest_version;
  std::optional<std::string> game_manifest_version;
  std::vector<std::string> selected_optional_mods;
  std::vector<TrackedProfileFile> files;

  bool operator==(const ProfileSyncState&) const = default;
  static const json::RecordTable<ProfileSyncState>& json_table();
  static constexpr unsigned json_ops = json::kFromText | json::kWritePretty;
};

// Reads the whole text of profile-state.json.
Result<ProfileSyncState> deserialize_profile_sync_state_from_slice(std::string_view text);
// The pretty text of the whole file.
std::string serialize_profile_sync_state(const ProfileSyncState& state);
// The same text handed to `sink` in pieces of about 64 KiB as it is written,
// so that a state of many files is never held as one text; the first failure
// of the sink ends the writing and comes back.
Status write_profile_sync_state(const ProfileSyncState& state, const std::function<Status(std::string_view)>& sink);
// A file's record as texts kept elsewhere, written as its TrackedProfileFile
// would be.
struct TrackedFileView {
  std::string_view scope;
  std::optional<std::string_view> root;
  SyncMode mode = SyncMode::Managed;
  std::string_view normalized_path;
  // Kept elsewhere as well.
  const base::DigestText* sha256 = nullptr;
  std::uint64_t size = 0;
  std::string_view source;

  static TrackedFileView of(const TrackedProfileFile& file);
};

// The same text with the files given apart (the state's own files are not
// written): `each_file` hands each of them, in their order, to the function it
// is given, so that they need not be gathered into records first.
using EachTrackedFile = std::function<Status(const std::function<Status(const TrackedFileView&)>&)>;
Status write_profile_sync_state(const ProfileSyncState& state, const EachTrackedFile& each_file,
                                const std::function<Status(std::string_view)>& sink);

}  // namespace tessary::model
