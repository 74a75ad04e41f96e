/*
 * Pins down how a server profile leads to a version description on disk, and how that description
 * is combined with the ones it inherits from. The first half writes small trees under versions/ in
 * a temporary data folder and checks which path the search returns, along with the byte ordering
 * of version folders. The second half writes chains of descriptions linked by inheritsFrom and
 * loads them from the child upwards, covering the depth limit, unreadable input and parent names
 * that are not followed. The last table exercises the merge by itself on JSON texts, without
 * files.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "launch/version_json.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "support/case_name.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

using namespace tessary;
namespace fs = std::filesystem;

namespace {

// The text must be valid JSON, since the result is unwrapped without a check. The json:: qualifier
// on the inner call keeps this helper from calling itself.
json::Value parse(std::string_view text) { return json::parse(text).value(); }

model::ServerProfile profile(std::optional<std::string> mc, std::optional<std::string> loader) {
  model::ServerProfile p;
  p.name = "Main";
  p.minecraft_version = std::move(mc);
  p.loader = std::move(loader);
  return p;
}

// --- finding the description

struct FindCase {
  std::string name;
  // Relative paths of files (and of folders, ending in "/") under versions/.
  std::vector<std::string> files;
  // Handed to the profile exactly as written, so a case can carry stray spaces or capitals, such
  // as " 1.20.1-PRE1 ", and leave the normalising to the search.
  std::optional<std::string> mc;
  std::optional<std::string> loader;
  // The found file relative to versions/, or none.
  std::optional<std::string> expected;
  // Files of other content than "{}".
  std::map<std::string, std::string> texts{};
};

class FindVersionJson : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindVersionJson, PicksTheDescriptionFile) {
  tessary::testing::TempDir data;
  for (const std::string& file : GetParam().files) {
    if (file.ends_with('/')) {
      fs::create_directories(data / "versions" / file);
    } else {
      // A file without an entry in texts gets "{}", which names no parent; only a case about
      // inheritance needs other content.
      const auto text = GetParam().texts.find(file);
      tessary::testing::write_file(data.path() / "versions" / file, text != GetParam().texts.end() ? text->second : "{}");
    }
  }
  const auto found = launch::find_version_json(data.path(), profile(GetParam().mc, GetParam().loader));
  // generic_string() gives forward slashes on Windows too, so one expected text serves both
  // systems. An empty result stays nullopt and must equal an absent expectation.
  const std::optional<std::string> rel =
      found ? std::optional<std::string>(found->lexically_relative(data.path() / "versions").generic_string())
            : std::nullopt;
  EXPECT_EQ(rel, GetParam().expected);
}

// The rows fix an order of preference. Without a loader, the folder named exactly like the version
// wins, then the first in byte order whose name contains it ("Z-1.20.1" before "b-1.20.1"). With a
// loader, a plain 1.20.1 folder gives way to one naming the loader, or to one inheriting from it:
// pack beats both 1.20.1 and zz because its inheritsFrom is "1.20.1". Any folder holding a JSON of
// its own name is the last resort.
INSTANTIATE_TEST_SUITE_P(
    Table, FindVersionJson,
    ::testing::Values(FindCase{"DirectCandidateWins",
                               {"1.20.1/1.20.1.json", "1.12/1.12.json", "1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json"},
                               "1.20.1",
                               std::nullopt,
                               "1.20.1/1.20.1.json"},
                      FindCase{"DirectCandidateIsLowerCased",
                               {"1.20.1-pre1/1.20.1-pre1.json"},
                               " 1.20.1-PRE1 ",
                               std::nullopt,
                               "1.20.1-pre1/1.20.1-pre1.json"},
                      FindCase{"FirstByBytesThatContainsTheVersion",
                               {"b-1.20.1/b-1.20.1.json", "a-1.20.1/a-1.20.1.json", "1.12/1.12.json"},
                               "1.20.1",
                               std::nullopt,
                               "a-1.20.1/a-1.20.1.json"},
                      FindCase{"UpperCaseSortsFirst",
                               {"b-1.20.1/b-1.20.1.json", "Z-1.20.1/Z-1.20.1.json"},
                               "1.20.1",
                               std::nullopt,
                               "Z-1.20.1/Z-1.20.1.json"},
                      FindCase{"LoaderAndVersionTrimmedAndLowerCased",
                               {"1.20.1/1.20.1.json", "1.20.1-neoforge-20.1.1/1.20.1-neoforge-20.1.1.json",
                                "1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json"},
                               "1.20.1 ",
                               "Forge",
                               "1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json"},
                      FindCase{"AnyFolderWithItsOwnJsonComesLast",
                               {"1.12/1.12.json", "fabric/fabric.json"},
                               "1.20.1",
                               "forge",
                               "1.12/1.12.json"},
                      FindCase{"FolderWithoutItsOwnJsonIsPassedOver",
                               {"1.20.1-a/other.json", "1.20.1-b/1.20.1-b.json"},
                               "1.20.1",
                               "x",
                               "1.20.1-b/1.20.1-b.json"},
                      FindCase{"TheLoadersDescriptionWithoutTheVersionInItsName",
                               {"1.21.1/1.21.1.json", "neoforge-21.1.77/neoforge-21.1.77.json"},
                               "1.21.1",
                               "neoforge",
                               "neoforge-21.1.77/neoforge-21.1.77.json"},
                      FindCase{"TheLeafOfTheVersionsChain",
                               {"1.20.1/1.20.1.json", "pack/pack.json", "zz/zz.json"},
                               "1.20.1",
                               "forge",
                               "pack/pack.json",
                               {{"pack/pack.json", R"({"inheritsFrom": "1.20.1"})"}}},
                      FindCase{
                          "JsonUnderAnotherNameIsNeverFound", {"a/b.json"}, std::nullopt, std::nullopt, std::nullopt},
                      FindCase{"NoVersionsFolder", {}, "1.20.1", std::nullopt, std::nullopt},
                      FindCase{"VersionThatIsNoPlainNameGivesNoDirectCandidate",
                               {"../escape/escape.json", "a/a.json"},
                               "../escape",
                               std::nullopt,
                               "a/a.json"}),
    tessary::testing::CaseName());

TEST(FindVersionJson, LinkedFoldersTakeNoPart) {
  tessary::testing::TempDir data;
  if (!tessary::testing::can_make_links()) GTEST_SKIP() << "wine 8 makes no symbolic links";
  tessary::testing::write_file(data / "elsewhere/1.20.1-x/1.20.1-x.json", "{}");
  fs::create_directories(data / "versions");
  // The link's name holds both the version and the loader, and its target holds a JSON of the
  // matching name, so being a link is the only thing that can rule it out.
  fs::create_directory_symlink(data / "elsewhere/1.20.1-x", data / "versions/1.20.1-x");
  EXPECT_EQ(launch::find_version_json(data.path(), profile("1.20.1", "x")), std::nullopt);
}

TEST(InsertVersionDirSorted, KeepsByteOrder) {
  std::vector<fs::path> sorted;
  // Given out of order on purpose. '-' sorts below '0', so "1.20.1-forge-47.2.0" precedes
  // "1.20.10", and 'Z' sorts below 'f', so "Zeta" precedes "fabric-loader-0.15-1.20.1".
  for (const char* name : {"fabric-loader-0.15-1.20.1", "1.20.1-forge-47.2.0", "1.20.1", "Zeta", "1.20.10"}) {
    launch::insert_version_dir_sorted(sorted, fs::path("/v") / name);
  }
  std::vector<std::string> names;
  for (const auto& p : sorted) names.push_back(p.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"1.20.1", "1.20.1-forge-47.2.0", "1.20.10", "Zeta",
                                             "fabric-loader-0.15-1.20.1"}));
}

// --- loading and merging

class LoadVersionJson : public ::testing::Test {
 protected:
  // The id names both the folder and the file, the layout by which a parent is found from its
  // inheritsFrom value. Returning the path lets a test pass the result straight to load().
  fs::path put(const std::string& id, const std::string& body) {
    const fs::path path = data_.path() / "versions" / id / (id + ".json");
    tessary::testing::write_file(path, body);
    return path;
  }
  // Zero is the number of inheritance steps already taken, so each test starts with the full
  // allowance.
  std::optional<json::Value> load(const fs::path& path) { return launch::load_version_json(path, data_.path(), 0); }

  tessary::testing::TempDir data_;
};

TEST_F(LoadVersionJson, EightStepsLoadAndANinthFails) {
  // v0 inherits from v1, ..., v8 has no parent: eight steps.
  for (int i = 0; i <= 8; ++i) {
    // The spaces around the parent's id are deliberate: " v1 " has to be trimmed before it can
    // lead to the folder v1.
    const std::string parent = i < 8 ? fmt::format(R"(,"inheritsFrom":" v{} ")", i + 1) : "";
    // Doubled braces are fmt's escape for literal ones. For i = 8 the text is
    // {"id":"v8","libraries":["l8"]}.
    put(fmt::format("v{}", i), fmt::format(R"({{"id":"v{}","libraries":["l{}"]{}}})", i, i, parent));
  }
  auto merged = load(data_.path() / "versions/v0/v0.json");
  ASSERT_TRUE(merged);
  // Parents' entries come before the child's at each step, so the root's l8 leads and l0 from the
  // loaded file ends the list.
  EXPECT_EQ(json::to_compact(*merged->get("libraries")), R"(["l8","l7","l6","l5","l4","l3","l2","l1","l0"])");
  EXPECT_EQ(*merged->get("id"), json::Value("v0"));

  // One more child on top puts v8 nine steps away, and the whole load fails instead of returning a
  // shortened chain.
  put("w", R"({"id":"w","inheritsFrom":"v0"})");
  EXPECT_EQ(load(data_.path() / "versions/w/w.json"), std::nullopt);
}

TEST_F(LoadVersionJson, ACycleFails) {
  put("a", R"({"inheritsFrom":"b"})");
  put("b", R"({"inheritsFrom":"a"})");
  EXPECT_EQ(load(data_.path() / "versions/a/a.json"), std::nullopt);
}

// In turn: a byte order mark, a byte sequence that is not UTF-8, text after the value, a parent
// that does not exist, a missing file, and a start already at depth 9, which fails even for "{}".
TEST_F(LoadVersionJson, BadFilesAndMissingParentsFail) {
  EXPECT_EQ(load(put("bom", "\xEF\xBB\xBF{}")), std::nullopt);
  EXPECT_EQ(load(put("latin1", "{\"id\":\"caf\xE9\"}")), std::nullopt);
  EXPECT_EQ(load(put("trailing", "{} x")), std::nullopt);
  EXPECT_EQ(load(put("orphan", R"({"inheritsFrom":"nowhere"})")), std::nullopt);
  EXPECT_EQ(load(data_.path() / "versions/none/none.json"), std::nullopt);
  EXPECT_EQ(launch::load_version_json(put("deep", "{}"), data_.path(), 9), std::nullopt);
}

TEST_F(LoadVersionJson, BlankOrUnsafeParentsAreNoInheritance) {
  put("escape", R"({"secret":true})");
  auto blank = load(put("blank", R"({"id":"blank","inheritsFrom":"  "})"));
  ASSERT_TRUE(blank);
  // The blank inheritsFrom stays in the result unchanged; it is ignored as a link, not removed.
  EXPECT_EQ(json::to_compact(*blank), R"({"id":"blank","inheritsFrom":"  "})");
  // Unlike the plain but missing name "nowhere", which fails the load, these names are not looked
  // up at all and the child loads alone.
  for (const char* parent : {"../escape", "a/b", "..", "."}) {
    auto unsafe = load(put("unsafe", fmt::format(R"({{"inheritsFrom":"{}"}})", parent)));
    ASSERT_TRUE(unsafe) << parent;
    EXPECT_EQ(unsafe->get("secret"), nullptr) << parent;
  }
}

struct MergeCase {
  std::string name;
  std::string parent;
  std::string child;
  std::string merged;
};

class MergeVersionJson : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeVersionJson, MergesTheChildOverTheParent) {
  // The parent is the first argument, and swapping the two would reverse both array order and
  // which scalar wins. The comparison is on exact text, so expected values have no spaces and list
  // their keys sorted: id comes before mainClass although both inputs write mainClass first.
  EXPECT_EQ(json::to_compact(launch::merge_version_json(parse(GetParam().parent), parse(GetParam().child))),
            GetParam().merged);
}

// Arrays are joined without dropping duplicates, so L1 appears twice. Only object against object
// and array against array combine; for other pairs the child's value is taken, an explicit null
// included.
INSTANTIATE_TEST_SUITE_P(
    Table, MergeVersionJson,
    ::testing::Values(
        MergeCase{"ArraysConcatenate", R"({"libraries":["L1","L2"]})", R"({"libraries":["L3","L1"]})",
                  R"({"libraries":["L1","L2","L3","L1"]})"},
        MergeCase{"ObjectsMergeKeyByKey", R"({"arguments":{"game":["a"],"jvm":["b"]}})",
                  R"({"arguments":{"game":["c"]}})", R"({"arguments":{"game":["a","c"],"jvm":["b"]}})"},
        MergeCase{"NullReplaces", R"({"assets":"1.20","x":1})", R"({"assets":null})", R"({"assets":null,"x":1})"},
        MergeCase{"ChildScalarsWin", R"({"mainClass":"a.Main","id":"p","type":"release"})",
                  R"({"mainClass":"b.Main","id":"c"})", R"({"id":"c","mainClass":"b.Main","type":"release"})"},
        MergeCase{"ArrayAgainstObjectTakesTheChild", R"({"k":[1]})", R"({"k":{"a":1}})", R"({"k":{"a":1}})"},
        MergeCase{"NonObjectParentGivesTheChild", R"([1,2])", R"({"a":1})", R"({"a":1})"},
        MergeCase{"NonObjectChildWins", R"({"a":1})", R"("text")", R"("text")"}),
    tessary::testing::CaseName());

}  // namespace
