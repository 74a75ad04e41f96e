// The optional-mod records (read from the reply's values, written compact),
// the view returned to the page and the selection file.

#include "model/optional_mod_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/record_cases.hpp"

namespace tessary {
namespace {

using model::OptionalMod;
using model::OptionalModFile;
using model::OptionalModsView;
using testing::Fails;
using testing::Members;
using testing::WritesBack;

// The key list is the expected order of the written members, and also the order of a mod's array
// form: `files` is seventh in both. `set` gives member texts that are already JSON, so a string
// carries its own quotes.
WritesBack mod(const Members& set) {
  return WritesBack{testing::compact_object({"id", "title", "description", "category", "imageUrl", "profiles", "files",
                                             "mode", "seed", "installOnce", "preserve"},
                                            set)};
}

// The same for one entry of `files`. Callers put its `compact` text inside a mod's `files` array,
// so nested records are compared through the same key order as single ones.
WritesBack file(const Members& set) {
  return WritesBack{
      testing::compact_object({"path", "url", "sha256", "size", "mode", "seed", "installOnce", "preserve"}, set)};
}

// A mod with id "a", title "T" and the given `files` text.
std::string mod_with_files(const std::string& files) { return R"({"id":"a","title":"T","files":)" + files + "}"; }

// The masks are compared for equality, so an operation added to a record fails here just as a
// removed one does. The view is only written: it goes to the page and is not read back.
TEST(OptionalModRecords, OfferTheOperationsOfTheirPart) {
  EXPECT_EQ(testing::offered_ops<OptionalMod>(), json::kFromValue | json::kWriteCompact);
  EXPECT_EQ(testing::offered_ops<OptionalModFile>(), json::kFromValue | json::kWriteCompact);
  EXPECT_EQ(testing::offered_ops<OptionalModsView>(), json::kWriteCompact);
}

// The required members are `id`, `title` and `files`, reported missing in that order: `{}` names
// `id`, though all three are absent. A null in a required member is a type error, while a null in
// an optional one counts as not given.
TEST(OptionalModRecords, OptionalModFromValue) {
  // The smallest mod that can be read. Cases whose extra input must leave no trace, such as null
  // `profiles` or misspelt keys, expect exactly this.
  const Members a_t{{"id", R"("a")"}, {"title", R"("T")"}, {"files", "[]"}};
  // The first six places of the array form: id, title, description, category, imageUrl and
  // profiles. The array cases append to it, so its length sets theirs.
  const std::string six = R"("a","T",null,null,null,null)";
  // An empty `profiles` list stays apart from null, and `mode` keeps its spaces and capitals. In
  // array form the seventh place, `files`, must be there, and the places after it may be left off:
  // 6 elements fail, 7 and 11 are read, 12 are too many. In the array of eleven,
  // `[],"m",true,null,false` fills files, mode, seed, installOnce and preserve, and the null
  // leaves installOnce unset.
  testing::run_value_cases<OptionalMod>({
      {"id, title and no files", R"({"id":"a","title":"T"})", Fails{"missing field `files`"}},
      {"an empty file list", mod_with_files("[]"), mod(a_t)},
      {"empty object", "{}", Fails{"missing field `id`"}},
      {"no title", R"({"id":"a","files":[]})", Fails{"missing field `title`"}},
      {"files null", mod_with_files("null"), Fails{"invalid type: null, expected a sequence"}},
      {"id null", R"({"id":null,"title":"T","files":[]})", Fails{"invalid type: null, expected a string"}},
      {"profiles null", R"({"id":"a","title":"T","files":[],"profiles":null})", mod(a_t)},
      {"profiles empty", R"({"id":"a","title":"T","files":[],"profiles":[]})",
       mod({{"id", R"("a")"}, {"title", R"("T")"}, {"files", "[]"}, {"profiles", "[]"}})},
      {"profiles holding a number", R"({"id":"a","title":"T","files":[],"profiles":["main",1]})",
       Fails{"invalid type: integer `1`, expected a string"}},
      {"profiles a string", R"({"id":"a","title":"T","files":[],"profiles":"main"})",
       Fails{R"(invalid type: string "main", expected a sequence)"}},
      {"mode kept as written", R"({"id":"a","title":"T","files":[],"mode":" Seed "})",
       mod({{"id", R"("a")"}, {"title", R"("T")"}, {"files", "[]"}, {"mode", R"(" Seed ")"}})},
      {"seed as a string", R"({"id":"a","title":"T","files":[],"seed":"true"})",
       Fails{R"(invalid type: string "true", expected a boolean)"}},
      {"other spellings of installOnce are skipped",
       R"({"id":"a","title":"T","files":[],"installonce":true,"install_once":true})", mod(a_t)},
      {"every field",
       R"({"id":"jei","title":"JEI","description":"d","category":"c","imageUrl":"i","profiles":["main"],)"
       R"("files":[{"url":"u"}],"mode":"seed","seed":true,"installOnce":false,"preserve":false})",
       mod({{"id", R"("jei")"},
            {"title", R"("JEI")"},
            {"description", R"("d")"},
            {"category", R"("c")"},
            {"imageUrl", R"("i")"},
            {"profiles", R"(["main"])"},
            {"files", "[" + file({{"url", R"("u")"}}).compact + "]"},
            {"mode", R"("seed")"},
            {"seed", "true"},
            {"installOnce", "false"},
            {"preserve", "false"}})},
      {"a file without url", mod_with_files(R"([{"url":"u"},{"path":"p"}])"), Fails{"missing field `url`"}},
      {"a file given as a string", mod_with_files(R"(["x.jar"])"),
       Fails{R"(invalid type: string "x.jar", expected struct OptionalModFile)"}},
      {"a file given as an array", mod_with_files(R"([[null,"u",null,5]])"),
       mod({{"id", R"("a")"},
            {"title", R"("T")"},
            {"files", "[" + file({{"url", R"("u")"}, {"size", "5"}}).compact + "]"}})},
      {"array of seven", "[" + six + ",[]]", mod(a_t)},
      {"array of eleven", "[" + six + R"(,[],"m",true,null,false])",
       mod({{"id", R"("a")"},
            {"title", R"("T")"},
            {"files", "[]"},
            {"mode", R"("m")"},
            {"seed", "true"},
            {"preserve", "false"}})},
      {"array of six", "[" + six + "]", Fails{"invalid length 6, expected struct OptionalMod with 11 elements"}},
      {"array of twelve", "[" + six + ",[],null,null,null,null,null]",
       Fails{"invalid length 12, expected fewer elements in array"}},
      {"a number", "3", Fails{"invalid type: integer `3`, expected struct OptionalMod"}},
  });
}

// Only `url` is required in the object form, but an array must reach the fourth place, `size`,
// even if that holds null: 3 elements fail and 4 are read.
TEST(OptionalModRecords, OptionalModFileFromValue) {
  // `size` takes the whole unsigned 64-bit range, so 18446744073709551615 (2^64 - 1) must come
  // back digit for digit. A negative integer is refused as a value, while a fraction or a string
  // of digits is refused as a type; nothing is converted.
  testing::run_value_cases<OptionalModFile>({
      {"url only", R"({"url":"https://f.example/a.jar"})", file({{"url", R"("https://f.example/a.jar")"}})},
      {"every field",
       R"({"path":"mods/a.jar","url":"u","sha256":"AB","size":18446744073709551615,"mode":"preserve","seed":false,)"
       R"("installOnce":true,"preserve":null})",
       file({{"path", R"("mods/a.jar")"},
             {"url", R"("u")"},
             {"sha256", R"("AB")"},
             {"size", "18446744073709551615"},
             {"mode", R"("preserve")"},
             {"seed", "false"},
             {"installOnce", "true"}})},
      {"without url", R"({"path":"a.jar"})", Fails{"missing field `url`"}},
      {"url null", R"({"url":null})", Fails{"invalid type: null, expected a string"}},
      {"size -1", R"({"url":"u","size":-1})", Fails{"invalid value: integer `-1`, expected u64"}},
      {"size with a fraction", R"({"url":"u","size":1.5})", Fails{"invalid type: floating point `1.5`, expected u64"}},
      {"size as a string of digits", R"({"url":"u","size":"10"})", Fails{R"(invalid type: string "10", expected u64)"}},
      {"size null", R"({"url":"u","size":null})", file({{"url", R"("u")"}})},
      {"preserve as a number", R"({"url":"u","preserve":0})", Fails{"invalid type: integer `0`, expected a boolean"}},
      {"array of four", R"([null,"u",null,null])", file({{"url", R"("u")"}})},
      {"array of eight", R"([null,"u",null,null,"seed",true,null,null])",
       file({{"url", R"("u")"}, {"mode", R"("seed")"}, {"seed", "true"}})},
      {"array of three", R"([null,"u",null])",
       Fails{"invalid length 3, expected struct OptionalModFile with 8 elements"}},
      {"array of nine", R"([null,"u",null,null,null,null,null,null,null])",
       Fails{"invalid length 9, expected fewer elements in array"}},
      {"a string", R"("u")", Fails{R"(invalid type: string "u", expected struct OptionalModFile)"}},
  });
}

// The functions named for each record must give the same texts and errors as the table cases
// above.
TEST(OptionalModRecords, NamedOperations) {
  auto read = model::deserialize_optional_mod_from_value(testing::parse_value(mod_with_files(R"([{"url":"u"}])")));
  ASSERT_TRUE(read) << read.error().message();
  // The serializer appends to the caller's string: the bracket put here must still stand in front
  // of the record afterwards.
  std::string out = "[";
  model::serialize_optional_mod(*read, out);
  out += ']';
  EXPECT_EQ(out,
            "[" +
                mod({{"id", R"("a")"}, {"title", R"("T")"}, {"files", "[" + file({{"url", R"("u")"}}).compact + "]"}})
                    .compact +
                "]");

  // A failed read returns the error with the plain message, with no position in a text, since it
  // works on a value that is already parsed.
  auto failed = model::deserialize_optional_mod_from_value(testing::parse_value(R"({"id":"a","title":"T"})"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "missing field `files`");

  auto one_file = model::deserialize_optional_mod_file_from_value(testing::parse_value(R"({"url":"u","size":3})"));
  ASSERT_TRUE(one_file) << one_file.error().message();
  // Needed because of the appending: without it the file's text would follow the mod's.
  out.clear();
  model::serialize_optional_mod_file(*one_file, out);
  EXPECT_EQ(out, file({{"url", R"("u")"}, {"size", "3"}}).compact);

  // An empty array is taken as the record's array form and fails by its length, not by the missing
  // `url`.
  auto bad_file = model::deserialize_optional_mod_file_from_value(testing::parse_value("[]"));
  ASSERT_FALSE(bad_file);
  EXPECT_EQ(bad_file.error().message(), "invalid length 0, expected struct OptionalModFile with 8 elements");
}

// The body holds the mods in the order given and then the selected names, each mod written as it
// is on its own.
TEST(OptionalModRecords, ViewResponseBody) {
  OptionalMod first;
  first.id = "jei";
  first.title = "JEI";
  // Only `url`, `size` and `preserve` hold a value, so the expected text below sets just these
  // three for the file.
  first.files.push_back(OptionalModFile{.path = std::nullopt,
                                        .url = "u",
                                        .sha256 = std::nullopt,
                                        .size = 1,
                                        .mode = std::nullopt,
                                        .seed = std::nullopt,
                                        .install_once = std::nullopt,
                                        .preserve = true});
  OptionalMod second;
  second.id = "map";
  second.title = "Карта";
  // A list that is present but empty must be written as `[]`, which differs from the unset
  // `profiles` of the first mod. `files` is left at its default and is written as `[]` too.
  second.profiles = std::vector<std::string>{};

  struct Case {
    std::string name;
    OptionalModsView view;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"no mods and no selection", {}, R"({"mods":[],"selected":[]})"},
      {"two mods and a selection",
       {{first, second}, {"jei", "JEI "}},
       R"({"mods":[)" +
           mod({{"id", R"("jei")"},
                {"title", R"("JEI")"},
                {"files", "[" + file({{"url", R"("u")"}, {"size", "1"}, {"preserve", "true"}}).compact + "]"}})
               .compact +
           "," + mod({{"id", R"("map")"}, {"title", R"("Карта")"}, {"profiles", "[]"}, {"files", "[]"}}).compact +
           R"(],"selected":["jei","JEI "]})"},
  };
  for (const auto& c : cases) {
    // Names the case in a failure's output, as both cases share one expectation.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(model::optional_mods_view_response_body(c.view), c.expected);
  }
}

// The selection is a bare array of strings, read from text, so its errors carry a line and column,
// unlike those of the value cases. In `["a",1]` the number is the sixth character, hence column 6.
TEST(OptionalModRecords, SelectionFile) {
  using Selection = std::vector<std::string>;
  testing::run_text_cases<Selection>({
      {"an empty array", "[]", Selection{}},
      {"the pretty form", "[\n  \"jei\",\n  \"Map\"\n]", Selection{"jei", "Map"}},
      {"a string and a number", R"(["a",1])", Fails{"invalid type: integer `1`, expected a string at line 1 column 6"}},
      {"an object", R"({"selected":[]})", Fails{"invalid type: map, expected a sequence at line 1 column 0"}},
      {"empty text", "", Fails{"EOF while parsing a value at line 1 column 0"}},
  });
  // An empty selection stays on one line. The filled one gets one name per line with two spaces of
  // indent, the very text that the case "the pretty form" reads, so what is written can be read
  // back.
  EXPECT_EQ(json::to_pretty_text(Selection{}), "[]");
  EXPECT_EQ(json::to_pretty_text(Selection{"jei", "Map"}), "[\n  \"jei\",\n  \"Map\"\n]");
}

}  // namespace
}  // namespace tessary
