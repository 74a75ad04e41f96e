// The sync-state records of profile-state.json: read from the file's text,
// written pretty.

#include "model/sync_state_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/record_cases.hpp"

namespace tessary {
namespace {

using model::ProfileSyncState;
using model::SyncMode;
using model::TrackedProfileFile;
using testing::Fails;

// A state whose `files` array holds `entries`; an entry's text starts at column 11.
std::string in_files(const std::string& entries) { return R"({"files":[)" + entries + "]}"; }

// A pretty file with one entry whose "size" line (line 8) is `size_line`.
std::string pretty_file(const std::string& size_line) {
  return "{\n"
         "  \"schemaVersion\": 2,\n"
         "  \"files\": [\n"
         "    {\n"
         "      \"scope\": \"game\",\n"
         "      \"normalizedPath\": \"mods/a.jar\",\n"
         "      \"sha256\": \"ab\",\n" +
         size_line +
         "      \"source\": \"base-game\"\n"
         "    }\n"
         "  ]\n"
         "}";
}

// The other fields keep their defaults, as in a document that holds just `files`, so a row using
// this also checks that reading entries leaves the rest of the state alone.
ProfileSyncState with_files(std::vector<TrackedProfileFile> files) {
  ProfileSyncState state;
  state.files = std::move(files);
  return state;
}

// The empty root and `Managed` are what an entry without those two keys reads as, so one constant
// serves both the short entry and the one that spells out `null` and `"managed"`.
const TrackedProfileFile kGameFile{"game", std::nullopt, SyncMode::Managed, "mods/a.jar", "ab", 1, "base-game"};
const TrackedProfileFile kSeedFile{"game", std::nullopt, SyncMode::Seed, "p", "ab", 1, "s"};
// The fields of kSeedFile but `mode`, for entries that put `mode` first.
constexpr const char* kSeedRest = R"("scope":"game","normalizedPath":"p","sha256":"ab","size":1,"source":"s")";

// Covers both sides of the optional fields: `game_manifest_version` stays unset while the other
// texts are set, and one file has a root while the other has none. The second size is 2^64 - 1,
// the largest u64; a path through a double would round it to 2^64.
ProfileSyncState full_state() {
  ProfileSyncState state;
  state.applied_at = "2024-05-01T10:00:00.123+00:00";
  state.assembly_manifest_version = "1.2";
  state.selected_optional_mods = {"jei", "minimap"};
  state.files = {
      TrackedProfileFile{"assembly", std::nullopt, SyncMode::Managed, "config/a.cfg", "aa", 10, "base-assembly"},
      TrackedProfileFile{"game", "mods", SyncMode::Seed, "mods/jei.jar", "bb", 18446744073709551615u,
                         "optional-mod:jei"},
  };
  return state;
}

// The sets are compared for equality, so the test fails when an operation is added as well as when
// one is lost.
TEST(SyncStateRecords, OfferTheOperationsOfTheirPart) {
  EXPECT_EQ(testing::offered_ops<ProfileSyncState>(), json::kFromText | json::kWritePretty);
  EXPECT_EQ(testing::offered_ops<TrackedProfileFile>(), json::kFromText | json::kWritePretty);
}

TEST(SyncStateRecords, ProfileSyncStateFromText) {
  // The five fields set here differ from their defaults and from each other, so array elements
  // read into the wrong places can't compare equal. Without keys, the elements fill the fields in
  // the order used here, with `files` last.
  ProfileSyncState all_six;
  all_six.schema_version = 3;
  all_six.applied_at = "t";
  all_six.assembly_manifest_version = "a";
  all_six.game_manifest_version = "g";
  all_six.selected_optional_mods = {"x"};
  ProfileSyncState version_seven;
  version_seven.schema_version = 7;
  // For a bad scalar the column is that of its last character: in `{"schemaVersion":null}` the
  // value fills columns 18 to 21, so 21. A repeated key is reported at its closing quote, column
  // 34, not at its value. In the array of seven the extra `null` starts at column 25, and that is
  // the column given; a bracket in its place makes it a trailing comma. Keys match by exact case,
  // so `Files` with the value 5 is skipped and not refused as a non-array.
  testing::run_text_cases<ProfileSyncState>({
      {"empty object", "{}", ProfileSyncState{}},
      {"empty array", " [ ] ", ProfileSyncState{}},
      {"only an empty file list", R"({"files":[]})", ProfileSyncState{}},
      {"texts null", R"({"appliedAt":null,"assemblyManifestVersion":null,"gameManifestVersion":null})",
       ProfileSyncState{}},
      {"schemaVersion is not compared", R"({"schemaVersion":7})", version_seven},
      {"array of one", "[7]", version_seven},
      {"array of six", R"([3,"t","a","g",["x"],[]])", all_six},
      {"a key that names no field", R"({"version":1,"schemaVersion":7,"Files":5})", version_seven},
      {"schemaVersion null", R"({"schemaVersion":null})",
       Fails{"invalid type: null, expected u32 at line 1 column 21"}},
      {"schemaVersion -1", R"({"schemaVersion":-1})",
       Fails{"invalid value: integer `-1`, expected u32 at line 1 column 19"}},
      {"schemaVersion 2^32", R"({"schemaVersion":4294967296})",
       Fails{"invalid value: integer `4294967296`, expected u32 at line 1 column 27"}},
      {"schemaVersion as a string", R"({"schemaVersion":"2"})",
       Fails{R"(invalid type: string "2", expected u32 at line 1 column 20)"}},
      {"appliedAt a number", R"({"appliedAt":5})",
       Fails{"invalid type: integer `5`, expected a string at line 1 column 14"}},
      {"selectedOptionalMods null", R"({"selectedOptionalMods":null})",
       Fails{"invalid type: null, expected a sequence at line 1 column 28"}},
      {"selectedOptionalMods holding a number", R"({"selectedOptionalMods":["a",1]})",
       Fails{"invalid type: integer `1`, expected a string at line 1 column 30"}},
      {"files a string", R"({"files":"x"})",
       Fails{R"(invalid type: string "x", expected a sequence at line 1 column 12)"}},
      {"files null", R"({"files":null})", Fails{"invalid type: null, expected a sequence at line 1 column 13"}},
      {"a repeated key", R"({"schemaVersion":2,"schemaVersion":2})",
       Fails{"duplicate field `schemaVersion` at line 1 column 34"}},
      {"array of seven", "[2,null,null,null,[],[],null]", Fails{"trailing characters at line 1 column 25"}},
      {"array of six and a comma", "[2,null,null,null,[],[],]", Fails{"trailing comma at line 1 column 25"}},
      {"a string for the document", R"("x")",
       Fails{R"(invalid type: string "x", expected struct ProfileSyncState at line 1 column 3)"}},
      {"a number for the document", "5",
       Fails{"invalid type: integer `5`, expected struct ProfileSyncState at line 1 column 1"}},
      {"text after the document", "{} x", Fails{"trailing characters at line 1 column 4"}},
      {"a second closing brace", "{}}", Fails{"trailing characters at line 1 column 3"}},
  });
}

TEST(SyncStateRecords, TrackedProfileFileFromText) {
  // `root` and `mode` are left out because these are the two keys that fall back to a default.
  const std::string game =
      R"({"scope":"game","normalizedPath":"mods/a.jar","sha256":"ab","size":1,"source":"base-game"})";
  // The seven elements come without brackets, so a row can close the array as it is or add an
  // eighth element. An array can't skip a place, so the empty root is spelled `null`.
  const std::string seed = R"("game",null,"seed","p","ab",1,"s")";
  // An object with fields missing is reported at its closing brace, naming the first one in field
  // order. A short array reports the place of the first field that has no default: after
  // `["game"]`, root and mode at places 1 and 2 take their defaults and normalizedPath at place 3
  // is missing, hence "invalid length 3" for one, two and three elements alike. From four to six
  // elements the number equals the real length. A size must be written as an integer, so `1.0` is
  // refused although its value is whole.
  testing::run_text_cases<ProfileSyncState>({
      {"the required fields only", in_files(game), with_files({kGameFile})},
      {"root null and mode managed",
       in_files(R"({"root":null,"mode":"managed","scope":"game","normalizedPath":"mods/a.jar","sha256":"ab",)"
                R"("size":1,"source":"base-game"})"),
       with_files({kGameFile})},
      {"two entries", in_files(game + ",[" + seed + "]"), with_files({kGameFile, kSeedFile})},
      {"without size", in_files(R"({"scope":"game","normalizedPath":"mods/a.jar","sha256":"ab","source":"base-game"})"),
       Fails{"missing field `size` at line 1 column 91"}},
      {"without scope and source", in_files(R"({"normalizedPath":"p","sha256":"ab","size":1})"),
       Fails{"missing field `scope` at line 1 column 55"}},
      {"a capital Scope is skipped",
       in_files(R"({"Scope":"game","normalizedPath":"p","sha256":"ab","size":1,"source":"s"})"),
       Fails{"missing field `scope` at line 1 column 83"}},
      {"a repeated key", in_files(R"({"scope":"game","scope":"game"})"),
       Fails{"duplicate field `scope` at line 1 column 33"}},
      {"root a number", in_files(R"({"root":5})"),
       Fails{"invalid type: integer `5`, expected a string at line 1 column 19"}},
      {"size 1.0", in_files(R"({"size":1.0})"),
       Fails{"invalid type: floating point `1.0`, expected u64 at line 1 column 21"}},
      {"size -1", in_files(R"({"size":-1})"), Fails{"invalid value: integer `-1`, expected u64 at line 1 column 20"}},
      {"size null", in_files(R"({"size":null})"), Fails{"invalid type: null, expected u64 at line 1 column 22"}},
      {"size as a string", in_files(R"({"size":"1"})"),
       Fails{R"(invalid type: string "1", expected u64 at line 1 column 21)"}},
      {"an entry that is a string", in_files(R"("x")"),
       Fails{R"(invalid type: string "x", expected struct TrackedProfileFile at line 1 column 13)"}},
      {"an entry that is a number", in_files("5"),
       Fails{"invalid type: integer `5`, expected struct TrackedProfileFile at line 1 column 11"}},
      {"array of seven", in_files("[" + seed + "]"), with_files({kSeedFile})},
      {"array of none", in_files("[]"),
       Fails{"invalid length 0, expected struct TrackedProfileFile with 7 elements at line 1 column 12"}},
      {"array of one", in_files(R"(["game"])"),
       Fails{"invalid length 3, expected struct TrackedProfileFile with 7 elements at line 1 column 18"}},
      {"array of two", in_files(R"(["game",null])"),
       Fails{"invalid length 3, expected struct TrackedProfileFile with 7 elements at line 1 column 23"}},
      {"array of three", in_files(R"(["game",null,"seed"])"),
       Fails{"invalid length 3, expected struct TrackedProfileFile with 7 elements at line 1 column 30"}},
      {"array of four", in_files(R"(["game",null,"seed","p"])"),
       Fails{"invalid length 4, expected struct TrackedProfileFile with 7 elements at line 1 column 34"}},
      {"array of five", in_files(R"(["game",null,"seed","p","ab"])"),
       Fails{"invalid length 5, expected struct TrackedProfileFile with 7 elements at line 1 column 39"}},
      {"array of six", in_files(R"(["game",null,"seed","p","ab",1])"),
       Fails{"invalid length 6, expected struct TrackedProfileFile with 7 elements at line 1 column 41"}},
      {"array of eight", in_files("[" + seed + R"(,"x"])"), Fails{"trailing characters at line 1 column 46"}},
      {"a failure inside a pretty file", pretty_file("      \"size\": 1.0,\n"),
       Fails{"invalid type: floating point `1.0`, expected u64 at line 8 column 17"}},
      {"a missing field inside a pretty file", pretty_file(""), Fails{"missing field `size` at line 9 column 5"}},
  });
}

// A mode is either a text or an object whose one key is the variant and whose value is `null`. The
// key may be absent, but `null` for the mode itself is refused, unlike `root`, where it means
// none.
TEST(SyncStateRecords, SyncModeForms) {
  // `mode` goes in as raw JSON, so a row can pass an object or white space. The failing rows build
  // the same start with in_files and leave the other fields out: reading stops at the mode, before
  // a missing field could be reported.
  auto mode_first = [](const std::string& mode) { return in_files(R"({"mode":)" + mode + "," + kSeedRest + "}"); };
  TrackedProfileFile managed = kSeedFile;
  managed.mode = SyncMode::Managed;
  // The mode's value starts at column 19. In the object form the brace is there, `"seed"` fills
  // columns 20 to 25 and the colon is at 26, so a wrong value `1` is reported at 27. After `null`
  // a closing brace must follow; with a second member the error is put at column 30, the last
  // character of `null`, and not at the comma after it.
  testing::run_text_cases<ProfileSyncState>({
      {"the text seed", mode_first(R"("seed")"), with_files({kSeedFile})},
      {"the text managed after white space", mode_first(" \"managed\""), with_files({managed})},
      {"the one-member object", mode_first(R"({"seed":null})"), with_files({kSeedFile})},
      {"the one-member object with white space", mode_first("{ \"managed\" :\n null\t}"), with_files({managed})},
      {"capital letters", in_files(R"({"mode":"SEED"})"),
       Fails{"unknown variant `SEED`, expected `managed` or `seed` at line 1 column 24"}},
      {"an empty string", in_files(R"({"mode":""})"),
       Fails{"unknown variant ``, expected `managed` or `seed` at line 1 column 20"}},
      {"null", in_files(R"({"mode":null})"), Fails{"expected value at line 1 column 19"}},
      {"a number", in_files(R"({"mode":1})"), Fails{"expected value at line 1 column 19"}},
      {"a boolean", in_files(R"({"mode":true})"), Fails{"expected value at line 1 column 19"}},
      {"an array", in_files(R"({"mode":["seed"]})"), Fails{"expected value at line 1 column 19"}},
      {"the object with the value 1", in_files(R"({"mode":{"seed":1}})"),
       Fails{"invalid type: integer `1`, expected unit at line 1 column 27"}},
      {"the object with two members", in_files(R"({"mode":{"seed":null,"managed":null}})"),
       Fails{"expected value at line 1 column 30"}},
      {"the object empty", in_files(R"({"mode":{}})"), Fails{"expected value at line 1 column 20"}},
      {"the object without a colon", in_files(R"({"mode":{"seed"}})"), Fails{"expected `:` at line 1 column 26"}},
      {"the object with an unknown key", in_files(R"({"mode":{"bogus":null}})"),
       Fails{"unknown variant `bogus`, expected `managed` or `seed` at line 1 column 26"}},
      {"the object with a number key", in_files(R"({"mode":{5:null}})"),
       Fails{"invalid type: integer `5`, expected variant identifier at line 1 column 20"}},
      {"text ending inside the object", R"({"files":[{"mode":{"seed":null)",
       Fails{"EOF while parsing an object at line 1 column 30"}},
  });
}

// Holds the writer to the exact text: two spaces for each level, keys in field order, unset
// optionals written as `null` and not left out, the largest u64 with all its digits, and no line
// break after the last brace.
TEST(SyncStateRecords, PrettyForm) {
  EXPECT_EQ(json::to_pretty_text(full_state()),
            "{\n"
            "  \"schemaVersion\": 2,\n"
            "  \"appliedAt\": \"2024-05-01T10:00:00.123+00:00\",\n"
            "  \"assemblyManifestVersion\": \"1.2\",\n"
            "  \"gameManifestVersion\": null,\n"
            "  \"selectedOptionalMods\": [\n"
            "    \"jei\",\n"
            "    \"minimap\"\n"
            "  ],\n"
            "  \"files\": [\n"
            "    {\n"
            "      \"scope\": \"assembly\",\n"
            "      \"root\": null,\n"
            "      \"mode\": \"managed\",\n"
            "      \"normalizedPath\": \"config/a.cfg\",\n"
            "      \"sha256\": \"aa\",\n"
            "      \"size\": 10,\n"
            "      \"source\": \"base-assembly\"\n"
            "    },\n"
            "    {\n"
            "      \"scope\": \"game\",\n"
            "      \"root\": \"mods\",\n"
            "      \"mode\": \"seed\",\n"
            "      \"normalizedPath\": \"mods/jei.jar\",\n"
            "      \"sha256\": \"bb\",\n"
            "      \"size\": 18446744073709551615,\n"
            "      \"source\": \"optional-mod:jei\"\n"
            "    }\n"
            "  ]\n"
            "}");
  // A file holding only an empty file list is written back with all six keys.
  auto only_files = json::from_text<ProfileSyncState>(R"({"files":[]})");
  ASSERT_TRUE(only_files) << only_files.error().text();
  EXPECT_EQ(json::to_pretty_text(*only_files),
            "{\n"
            "  \"schemaVersion\": 2,\n"
            "  \"appliedAt\": null,\n"
            "  \"assemblyManifestVersion\": null,\n"
            "  \"gameManifestVersion\": null,\n"
            "  \"selectedOptionalMods\": [],\n"
            "  \"files\": []\n"
            "}");
  // An entry read without root and mode is written with both in their places.
  auto entry = json::from_text<ProfileSyncState>(
      in_files(R"({"source":"s","size":1,"sha256":"ab","normalizedPath":"p","scope":"game"})"));
  ASSERT_TRUE(entry) << entry.error().text();
  // The input lists its keys back to front, yet the output follows the field order. Written on its
  // own, the entry starts at the margin instead of at its depth inside a state.
  EXPECT_EQ(json::to_pretty_text(entry->files.at(0)),
            "{\n"
            "  \"scope\": \"game\",\n"
            "  \"root\": null,\n"
            "  \"mode\": \"managed\",\n"
            "  \"normalizedPath\": \"p\",\n"
            "  \"sha256\": \"ab\",\n"
            "  \"size\": 1,\n"
            "  \"source\": \"s\"\n"
            "}");
}

TEST(SyncStateRecords, NamedOperations) {
  EXPECT_EQ(model::serialize_profile_sync_state(full_state()), json::to_pretty_text(full_state()));
  // The round trip carries the unset optionals and the largest u64 through text and back.
  auto back = model::deserialize_profile_sync_state_from_slice(model::serialize_profile_sync_state(full_state()));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, full_state());

  // The same text and message as the `schemaVersion null` row above, here through the model's own
  // function: line and column have to survive into its error type.
  auto failed = model::deserialize_profile_sync_state_from_slice(R"({"schemaVersion":null})");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "invalid type: null, expected u32 at line 1 column 21");

  // These are the texts the reader accepts and the pretty form writes for `mode`, so all three
  // have to change together.
  EXPECT_EQ(model::sync_mode_text(SyncMode::Managed), "managed");
  EXPECT_EQ(model::sync_mode_text(SyncMode::Seed), "seed");
  // A new state is of the current schema.
  EXPECT_TRUE(json::to_pretty_text(ProfileSyncState{}).starts_with("{\n  \"schemaVersion\": 2,\n"));
}

}  // namespace
}  // namespace tessary
