/*
 * Reads and writes the record of a profile's last file sync, along with the JSON forms of a sync
 * mode and a digest. Reading goes through the record tables and the Kind specialisations. Writing
 * has two routes, one giving a whole string through the table and one passing pieces to a sink,
 * and both must yield the same text. The piecewise route writes files by hand from views, so
 * write_tracked_file has to follow any change to TrackedProfileFile's table.
 */
#include "model/sync_state_records.hpp"

#include <fmt/core.h>

#include "model/record_io.hpp"

namespace tessary::model {

std::string_view sync_mode_text(SyncMode mode) { return mode == SyncMode::Seed ? "seed" : "managed"; }

namespace {

// The match is exact and case-sensitive: "Seed" gives nullopt.
std::optional<SyncMode> sync_mode_named(std::string_view text) {
  if (text == "managed") return SyncMode::Managed;
  if (text == "seed") return SyncMode::Seed;
  return std::nullopt;
}

// Shared by the value and text readers, so both word the failure alike.
std::string unknown_variant(std::string_view text) {
  return fmt::format("unknown variant `{}`, expected `managed` or `seed`", text);
}

// The variant's name, read from the string at the reader's position.
json::JsonResult<SyncMode> sync_mode_variant_id(json::TextReader& r) {
  const int c = r.skip_whitespace();
  if (c < 0) return r.peek_fail(json::ErrorCode::EofWhileParsingValue);
  if (c != '"') return std::unexpected(r.peek_invalid_type("variant identifier"));
  // The quote has only been looked at so far; it is consumed here, before parse_string reads the
  // rest.
  r.eat();
  std::string text;
  TRY(r.parse_string(text));
  if (auto mode = sync_mode_named(text)) return *mode;
  return std::unexpected(r.fix_position(json::JsonError{unknown_variant(text), std::nullopt}));
}

}  // namespace

}  // namespace tessary::model

namespace tessary::model::json {

// Both forms are reduced to a name and a payload pointer, which stays null for the plain string.
// `out` is set only after all checks, so a failed read leaves it as it was.
JsonStatus Kind<model::SyncMode>::from_value(const Value& v, model::SyncMode& out) {
  std::optional<std::string_view> name = v.string_if();
  const Value* payload = nullptr;
  if (const Object* o = v.object_if()) {
    // Also refuses an empty object, which makes the begin() below valid to dereference.
    if (o->size() != 1) return json_fail(invalid_value("map", "map with a single key"));
    name = o->begin()->first;
    payload = &o->begin()->second;
  } else if (!name.has_value()) {
    return json_fail(invalid_type(describe(v), "string or map"));
  }
  auto mode = model::sync_mode_named(*name);
  if (!mode) return json_fail(model::unknown_variant(*name));
  // {"seed": null} passes and {"seed": 1} fails here. The name is checked first, so {"other": 1}
  // is reported as an unknown variant.
  if (payload != nullptr && !payload->is_null()) return json_fail(invalid_type(describe(*payload), "unit"));
  out = *mode;
  return {};
}

JsonStatus Kind<base::DigestText>::from_value(const Value& v, base::DigestText& out) {
  if (const auto s = v.string_if()) {
    out = base::DigestText(*s);
    return {};
  }
  return json_fail(invalid_type(describe(v), expected()));
}

JsonStatus Kind<base::DigestText>::from_text(TextReader& r, base::DigestText& out) {
  // The text is read into one reused string and held as its bytes where it packs.
  thread_local std::string text;
  // The string still holds the last digest read on this thread.
  text.clear();
  TRY(Kind<std::string>::from_text(r, text));
  out = base::DigestText(std::string_view(text));
  return {};
}

void Kind<base::DigestText>::write(Writer& w, const base::DigestText& v) {
  // Declared before the call so that it outlives the text that text() returns.
  base::DigestText::Buffer digest;
  w.string_value(v.text(digest));
}

JsonStatus Kind<model::SyncMode>::from_text(TextReader& r, model::SyncMode& out) {
  const int c = r.skip_whitespace();
  if (c == '"') {
    out = TRY(model::sync_mode_variant_id(r));
    return {};
  }
  if (c != '{') return r.peek_fail(c < 0 ? ErrorCode::EofWhileParsingValue : ErrorCode::ExpectedSomeValue);
  // The one-member object form: {"seed": null}.
  if (!r.enter_nesting()) return r.peek_fail(ErrorCode::RecursionLimitExceeded);
  r.eat();
  // An empty object fails here, since `}` is not the quote that starts a name.
  const model::SyncMode mode = TRY(model::sync_mode_variant_id(r));
  TRY(r.parse_object_colon());
  const int v = r.skip_whitespace();
  if (v < 0) return r.peek_fail(ErrorCode::EofWhileParsingValue);
  if (v != 'n') return std::unexpected(r.peek_invalid_type("unit"));
  r.eat();
  // The `n` was consumed above, so only the rest of `null` is left to match.
  TRY(r.parse_ident("ull"));
  r.leave_nesting();
  const int close = r.skip_whitespace();
  // A second member is refused: a comma after the null gives ExpectedSomeValue, and the end of the
  // input gives EofWhileParsingObject.
  if (close == '}') {
    r.eat();
    out = mode;
    return {};
  }
  return r.fail(close < 0 ? ErrorCode::EofWhileParsingObject : ErrorCode::ExpectedSomeValue);
}

}  // namespace tessary::model::json

namespace tessary::model {

using json::field;
using json::Presence;

// write_tracked_file repeats these keys in this order, so a row added, renamed or moved here must
// be changed there as well.
const json::RecordTable<TrackedProfileFile>& TrackedProfileFile::json_table() {
  static const json::RecordTable<TrackedProfileFile> table{
      "TrackedProfileFile",
      {
          field<&TrackedProfileFile::scope>("scope", Presence::Required),
          field<&TrackedProfileFile::root>("root", Presence::Defaulted),
          field<&TrackedProfileFile::mode>("mode", Presence::Defaulted),
          field<&TrackedProfileFile::normalized_path>("normalizedPath", Presence::Required),
          field<&TrackedProfileFile::sha256>("sha256", Presence::Required),
          field<&TrackedProfileFile::size>("size", Presence::Required),
          field<&TrackedProfileFile::source>("source", Presence::Required),
      }};
  return table;
}

// Every key is Defaulted, so `{}` reads as the empty state with schema version 2. The version is
// not compared with anything here.
const json::RecordTable<ProfileSyncState>& ProfileSyncState::json_table() {
  static const json::RecordTable<ProfileSyncState> table{
      "ProfileSyncState",
      {
          field<&ProfileSyncState::schema_version>("schemaVersion", Presence::Defaulted),
          field<&ProfileSyncState::applied_at>("appliedAt", Presence::Defaulted),
          field<&ProfileSyncState::assembly_manifest_version>("assemblyManifestVersion", Presence::Defaulted),
          field<&ProfileSyncState::game_manifest_version>("gameManifestVersion", Presence::Defaulted),
          field<&ProfileSyncState::selected_optional_mods>("selectedOptionalMods", Presence::Defaulted),
          field<&ProfileSyncState::files>("files", Presence::Defaulted),
      }};
  return table;
}

Result<ProfileSyncState> deserialize_profile_sync_state_from_slice(std::string_view text) {
  return read_text_as<ProfileSyncState>(text);
}

std::string serialize_profile_sync_state(const ProfileSyncState& state) {
  std::string out;
  out.reserve(128);
  // write_state_pieces passes the same `true`; the two must agree for both routes to give the same
  // text.
  json::Writer w(out, true);
  json::Kind<ProfileSyncState>::write(w, state);
  return out;
}

namespace {

// The members as TrackedProfileFile's table writes them, in its order.
void write_tracked_file(json::Writer& w, const TrackedFileView& file) {
  w.begin_object();
  w.key("scope");
  w.string_value(file.scope);
  w.key("root");
  // An unset root is written as null, not left out, because its key is already written.
  if (file.root) {
    w.string_value(*file.root);
  } else {
    w.null_value();
  }
  w.key("mode");
  w.string_value(sync_mode_text(file.mode));
  w.key("normalizedPath");
  w.string_value(file.normalized_path);
  w.key("sha256");
  base::DigestText::Buffer digest;
  // Dereferenced without a test, so every view handed in must have `sha256` set; its default is
  // null.
  w.string_value(file.sha256->text(digest));
  w.key("size");
  w.uint_value(file.size);
  w.key("source");
  w.string_value(file.source);
  w.end_object();
}

// Writes the state with `each_file(write_one)` handing over its files one by one.
template <typename EachFile>
Status write_state_pieces(const ProfileSyncState& state, const std::function<Status(std::string_view)>& sink,
                          const EachFile& each_file) {
  // 65536 bytes, with 4096 more reserved below for the record that crosses the mark, so that the
  // buffer seldom has to grow.
  constexpr std::size_t kPiece = 64 * 1024;
  std::string out;
  out.reserve(kPiece + 4096);
  // The writer only appends, so what it wrote can go to the sink at any point.
  const auto hand_over = [&out, &sink]() -> Status {
    if (out.empty()) return {};
    // The sink sees a view of `out`, which is cleared right after, so it must use or copy the text
    // before it returns.
    TRY(sink(out));
    out.clear();
    return {};
  };
  json::Writer w(out, true);
  // The record's own table gives the members and their order; the files are
  // written one by one.
  w.begin_object();
  for (const json::Field<ProfileSyncState>& f : ProfileSyncState::json_table().fields) {
    w.key(f.key);
    // Other members go through their table rows, so a new one in ProfileSyncState needs no change
    // here.
    if (f.key != "files") {
      f.write(w, state);
      continue;
    }
    w.begin_array();
    TRY(each_file([&](const TrackedFileView& file) -> Status {
      write_tracked_file(w, file);
      // Tested after a whole record, so a piece can exceed 64 KiB by part of the last file
      // written.
      if (out.size() >= kPiece) TRY(hand_over());
      return {};
    }));
    w.end_array();
  }
  w.end_object();
  // Sends what is left; for a short state this is the only call of the sink.
  return hand_over();
}

}  // namespace

Status write_profile_sync_state(const ProfileSyncState& state, const std::function<Status(std::string_view)>& sink) {
  return write_state_pieces(state, sink, [&state](const auto& write_one) -> Status {
    for (const TrackedProfileFile& file : state.files) TRY(write_one(TrackedFileView::of(file)));
    return {};
  });
}

TrackedFileView TrackedFileView::of(const TrackedProfileFile& file) {
  // The views and the digest pointer refer into `file`, which must outlive the result. The values
  // are positional and follow the member order of TrackedFileView.
  TrackedFileView view{file.scope, std::nullopt, file.mode, file.normalized_path, &file.sha256, file.size, file.source};
  if (file.root) view.root = *file.root;
  return view;
}

Status write_profile_sync_state(const ProfileSyncState& state, const EachTrackedFile& each_file,
                                const std::function<Status(std::string_view)>& sink) {
  // `each_file` must return a failure of `write_one` at once; if it dropped one, writing would go
  // on with the unsent text still in the buffer.
  return write_state_pieces(state, sink, [&each_file](const auto& write_one) { return each_file(write_one); });
}

}  // namespace tessary::model
